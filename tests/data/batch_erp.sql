-- Added to the volume scenario for the batch tests, ERP side: a product priced twice under
-- the same brand (two rows with one store key; with equal prices, since nothing orders the
-- two), hostile and over-wide text, NULLs, and status changes of orders the store has and
-- has not.
INSERT INTO tabela_preco (codigo, descricao, marca, modelo, ativa) VALUES (4, 'Pizzas bis', 1, 2, 'S');
INSERT INTO items_tabela (tabela, produto, valor, valor_avista, valor_atacado, valor_minimo,
                          sincronizado)
VALUES (4, 12, 49.9, 47.5, 45, 40, 'N');
INSERT INTO produto (codigo, nome, descricao, marca, modelo, grupo, subgrupo, situa_tribut_cofins,
                     sincronizado)
VALUES (14, 'x''; DELETE FROM produtos; -- \\', 'a;b;c\\'';', 1, 1, 1, 1, 'UN', 'N'),
       (15, REPEAT('Nome comprido ', 12), REPEAT('D', 250), 1, 1, NULL, NULL, NULL, 'N'),
       (16, '', NULL, NULL, NULL, NULL, NULL, NULL, 'N');
INSERT INTO pedido (codigo, cliente, status, id_integracao, sincronizado)
VALUES (902, 0, ''';DROP TABLE x;#', 2005, 0), (903, 0, 'ENTREGUE', 2006, 0),
       (904, 0, 'SEM PEDIDO NA LOJA', 7777, 0), (905, 0, 'DUAS VEZES A', 2007, 0),
       (906, 0, 'DUAS VEZES B', 2007, 0);
