-- Added to the reference scenario for the fault and crash tests, store side: a user that
-- matches a customer of the shop, users whose tax number has no digit (an individual, a
-- second individual and a company), a company with NULL tipo, and their orders: under
-- conditions with rows and without, with a total of 0, without a customer, without items.
INSERT INTO usuario (codigo, nome, cpf, cnpj, tipo, telefone, email, data, sincronizado)
VALUES (102, 'João da Silva', '12345678909', NULL, 1, '19 98888-1111', 'joao@example.com',
        '2024-03-03', 'N'),
       (103, 'Cliente Sem CPF', 'não informado', NULL, 1, NULL, NULL, '2024-03-04', 'N'),
       (104, 'Empresa Sem CNPJ', NULL, NULL, 0, '19 3232-0000', NULL, NULL, 'N'),
       (105, 'Mercado Bom Preço', NULL, '11222333000181', NULL, NULL, 'mercado@example.com',
        '2024-03-05', 'N'),
       (106, 'Outro Sem CPF', '', NULL, 1, NULL, NULL, '2024-03-06', 'N');
INSERT INTO pedido (codigo, cliente, data, condicao, total, taxaentrega, status, sincronizado)
VALUES (502, 102, '2024-03-12 10:00:00', 2, 120, 5, 'PENDENTE', 'N'),
       (503, 103, '2024-03-12 11:00:00', 3, 45.5, 0, 'PENDENTE', 'N'),
       (504, 104, '2024-03-12 12:00:00', 1, 0, 0, 'PENDENTE', 'N'),
       (505, NULL, '2024-03-12 13:00:00', 1, 100, 0, 'PENDENTE', 'N'),
       (506, 105, '2024-03-12 14:00:00', 2, 40, 2.5, 'PENDENTE', 'N'),
       (507, 106, '2024-03-12 15:00:00', 1, 33.33, 0, 'PENDENTE', 'N');
INSERT INTO items_pedido (pedido, produto, quantidade, valor, total, observacoes, sincronizado)
VALUES (502, 12, 2, 49.9, 99.8, 'sem cebola', 'N'), (502, 11, 3, 6.5, 19.5, NULL, 'N'),
       (503, 10, 1, 45.5, 45.5, NULL, 'N'), (504, 13, 1, 0, 0, 'brinde', 'N'),
       (505, 11, 4, 25, 100, NULL, 'N'), (507, 10, 1, 33.33, 33.33, NULL, 'N');
INSERT INTO pedido (codigo, cliente, total, status, sincronizado)
VALUES (498, 101, 0, 'PENDENTE', 'S');
