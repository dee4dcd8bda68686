-- Volume for the crash test, ERP side, on top of the fault scenario: 200 products with a
-- price each and 100 neighbourhoods over three quadrants, all waiting to be sent.
INSERT INTO produto (codigo, nome, descricao, marca, modelo, grupo, subgrupo, situa_tribut_cofins,
                     sincronizado)
SELECT 1000 + seq, CONCAT('Produto ', seq), CONCAT('Descricao ', seq), 1, 1, 1, 1, 'UN', 'N'
FROM seq_0_to_199;
INSERT INTO items_tabela (tabela, produto, valor, valor_avista, valor_atacado, valor_minimo,
                          sincronizado)
SELECT 1, 1000 + seq, 10 + seq / 4, 9 + seq / 4, 8 + seq / 4, 7, 'S' FROM seq_0_to_199;
INSERT INTO bairro (codigo, nome, quadrante, sincronizado)
SELECT 100 + seq, CONCAT('Bairro ', seq), 1 + seq % 3, 'N' FROM seq_0_to_99;
