-- Added to the reference scenario for the fault and crash tests, ERP side: a customer of
-- the physical shop that a store user matches, a supplier sharing a store company's tax
-- number, more conditions, fees, products and an order status changed in the ERP.
INSERT INTO cliente (codigo, razao, cpf, opcao, id_internet, observacao)
VALUES (50, 'JOAO DA SILVA', '123.456.789-09', 'CLIENTE', 0, 'CLIENTE DA LOJA. ');
INSERT INTO cliente (codigo, razao, cnpj, opcao, id_internet)
VALUES (51, 'MERCADO BOM PRECO', '11.222.333/0001-81', 'FORNECEDOR', 0);
-- Condition 2 pays in 15 and 45 days; condition 3 has no rows (one installment, today).
INSERT INTO items_condicao (condicao, ordem, periodo) VALUES (2, 1, 15), (2, 2, 45);
INSERT INTO quadrante (codigo, descricao, taxa, sincronizado) VALUES (3, 'Sul', 12.75, 'N');
INSERT INTO bairro (codigo, nome, quadrante, sincronizado) VALUES (4, 'Taquaral', 3, 'N'),
  (5, 'Sem quadrante', NULL, 'N');
INSERT INTO modelo (codigo, descricao) VALUES (2, 'Pizzas'), (3, 'Brindes');
INSERT INTO tabela_preco (codigo, descricao, marca, modelo, ativa) VALUES (3, 'Pizzas', 1, 2, 'S');
INSERT INTO produto (codigo, nome, descricao, marca, modelo, grupo, subgrupo, situa_tribut_cofins,
                     sincronizado)
VALUES (12, 'Pizza grande', 'Oito fatias', 1, 2, 1, 1, 'G', 'N'),
       (13, 'Brinde', NULL, 9, 3, NULL, NULL, NULL, 'N');
INSERT INTO items_tabela (tabela, produto, valor, valor_avista, valor_atacado, valor_minimo,
                          sincronizado)
VALUES (3, 12, 49.9, 47.5, 45, 40, 'S');
INSERT INTO est_items (est_mov, empresa, tipo, produto, quantidade, valor)
VALUES (1, 1, 'E', 12, 5, 20.5);
-- Another order imported earlier whose status changed in the ERP.
INSERT INTO pedido (codigo, cliente, status, id_integracao, sincronizado)
VALUES (901, 0, 'SAIU PARA ENTREGA', 498, 0);
