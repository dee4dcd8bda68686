-- Added to the volume scenario for the batch tests, store side: rows the stages update
-- rather than insert, and a neighbourhood the store holds twice.
INSERT INTO produtos (codigo, marca, nome, valor1, ultima_atualizacao)
VALUES (1000, 1, 'Nome antigo', 1, '2020-01-01 00:00:00'),
       (1001, 1, 'Produto 1', 10, '2020-01-01 00:00:00');
INSERT INTO taxa_entrega (codigo, bairro, nome, quadrante, taxa)
VALUES (900, 100, 'Bairro antigo', 1, 1), (901, 100, 'Bairro repetido', 1, 2),
       (902, 101, 'Bairro 1', 2, 8);
INSERT INTO fotos (codigo, produto, descricao, principal, foto, sincronizado)
VALUES (5, 10, 'Antiga', 'N', X'00', 'S');
