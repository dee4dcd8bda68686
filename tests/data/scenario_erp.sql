-- Something pending in every stage, ERP side.
INSERT INTO parametros (codigo, empresa, fantasia, cidade, uf, dinheiro, cartao_avista, duplicata,
                        valorminimoparcela, maximoparcela)
VALUES (1, 1, 'Pizzaria Quendrel', 'Campinas', 'SP', 1, 2, 3, 20.5, 3);
INSERT INTO parametros_producao (empresa, ematendimento, bloqueiapagmentoonline, marca_pizza)
VALUES (1, 'S', 'N', 9);
INSERT INTO quadrante (codigo, descricao, taxa, sincronizado) VALUES (1, 'Centro', 5.5, 'N'),
  (2, 'Norte', 8, 'S');
INSERT INTO bairro (codigo, nome, quadrante, sincronizado) VALUES (1, 'Centro', 1, 'N'),
  (2, 'Cambuí', 1, 'S'), (3, 'Barão Geraldo', 2, 'N');
INSERT INTO marca (codigo, descricao) VALUES (1, 'Casa'), (5, 'Importados');
INSERT INTO modelo (codigo, descricao) VALUES (1, 'Bebidas');
INSERT INTO grupo (codigo, descricao) VALUES (1, 'Bebidas');
INSERT INTO subgrupo (codigo, grupo, descricao) VALUES (1, 1, 'Refrigerantes');
INSERT INTO produto (codigo, nome, descricao, marca, modelo, grupo, subgrupo, situa_tribut_cofins,
                     sincronizado)
VALUES (10, 'Refrigerante 2L', 'Garrafa', 5, 1, 1, 1, '2L', 'N'),
       (11, 'Suco de uva', 'Caixa', 1, 1, 1, 1, '1L', 'N');
INSERT INTO tabela_preco (codigo, descricao, marca, modelo, ativa) VALUES (1, 'Casa', 1, 1, 'S'),
  (2, 'Importados', 5, 1, 'S');
INSERT INTO items_tabela (tabela, produto, valor, valor_avista, valor_atacado, valor_minimo,
                          sincronizado)
VALUES (1, 10, 9.9, 9.5, 8, 7, 'S'), (2, 10, 12.9, 12.5, 11, 10, 'S'), (1, 11, 6.5, 6, 5, 4, 'S');
INSERT INTO items_condicao (condicao, ordem, periodo) VALUES (1, 1, 30), (1, 2, 30), (1, 3, 30);
INSERT INTO est_mov (codigo, empresa, tipo) VALUES (1, 1, 'E');
INSERT INTO est_items (est_mov, empresa, tipo, produto, quantidade, valor)
VALUES (1, 1, 'E', 10, 12, 4.25), (1, 1, 'E', 11, 12, 2.1);
-- An order imported earlier whose status changed in the ERP.
INSERT INTO pedido (codigo, cliente, status, id_integracao, sincronizado)
VALUES (900, 0, 'ENTREGUE', 499, 0);
