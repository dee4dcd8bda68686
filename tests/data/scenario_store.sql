-- Something pending in every stage, store side: a customer and a company, each with an
-- order of items under a payment condition of three installments.
INSERT INTO usuario (codigo, nome, cpf, tipo, telefone, nascimento, email, data, sincronizado)
VALUES (100, 'Conceição d''Ávila', '98765432100', 1, '19 99999-0000', '1990-05-06',
        'conceicao@example.com', '2024-03-01', 'N');
INSERT INTO usuario (codigo, nome, cnpj, tipo, telefone, email, data, sincronizado)
VALUES (101, 'Padaria Pão Quente Ltda', '98.765.432/0001-10', 0, '19 3333-0000',
        'compras@example.com', '2024-03-02', 'N');
INSERT INTO pedido (codigo, cliente, data, condicao, total, taxaentrega, status, sincronizado)
VALUES (500, 100, '2024-03-10 19:30:00', 1, 300, 10, 'PENDENTE', 'N'),
       (501, 101, '2024-03-11 12:00:00', 1, 90, 0, 'PENDENTE', 'N');
INSERT INTO items_pedido (pedido, produto, quantidade, valor, total, observacoes, sincronizado)
VALUES (500, 10, 10, 12.9, 129, 'gelado', 'N'), (500, 11, 20, 6.5, 130, NULL, 'N'),
       (500, 10, 3, 13.67, 41, 'sem gelo', 'N'), (501, 11, 10, 9, 90, NULL, 'N');
INSERT INTO pedido (codigo, cliente, total, status, sincronizado)
VALUES (499, 100, 50, 'PENDENTE', 'S');
