-- Volume for the crash test, store side, on top of the fault scenario: 300 users (every
-- tenth without a digit in its tax number, every seventh a company) and one order each,
-- with two items, under the three conditions in turn. The numbers come from a recursive
-- query, which MySQL and MariaDB both know (MariaDB's seq_0_to_N tables are its own).
INSERT INTO usuario (codigo, nome, cpf, cnpj, tipo, telefone, email, data, sincronizado)
SELECT 1000 + seq, CONCAT('Cliente ', seq),
       CASE WHEN seq % 10 = 0 THEN 'sem numero' ELSE CONCAT('9', LPAD(seq, 10, '0')) END,
       CONCAT('1', LPAD(seq, 13, '0')), CASE WHEN seq % 7 = 0 THEN 0 ELSE 1 END, '19 90000-0000',
       CONCAT('cliente', seq, '@example.com'), '2024-04-01', 'N'
FROM (WITH RECURSIVE numbers (seq) AS (SELECT 0 UNION ALL SELECT seq + 1 FROM numbers WHERE seq < 299)
      SELECT seq FROM numbers) AS seq_0_to_299;
INSERT INTO pedido (codigo, cliente, data, condicao, total, taxaentrega, status, sincronizado)
SELECT 2000 + seq, 1000 + seq, '2024-04-02 19:00:00', 1 + seq % 3, 20 + seq, seq % 5, 'PENDENTE',
       'N'
FROM (WITH RECURSIVE numbers (seq) AS (SELECT 0 UNION ALL SELECT seq + 1 FROM numbers WHERE seq < 299)
      SELECT seq FROM numbers) AS seq_0_to_299;
INSERT INTO items_pedido (pedido, produto, quantidade, valor, total, observacoes, sincronizado)
SELECT 2000 + seq, 10 + seq % 3, 1 + seq % 4, 5.5, 5.5 * (1 + seq % 4), NULL, 'N'
FROM (WITH RECURSIVE numbers (seq) AS (SELECT 0 UNION ALL SELECT seq + 1 FROM numbers WHERE seq < 299)
      SELECT seq FROM numbers) AS seq_0_to_299;
INSERT INTO items_pedido (pedido, produto, quantidade, valor, total, observacoes, sincronizado)
SELECT 2000 + seq, 1000 + seq % 200, 1, 14.5 + seq, 14.5 + seq, 'extra', 'N' FROM (WITH RECURSIVE numbers (seq) AS (SELECT 0 UNION ALL SELECT seq + 1 FROM numbers WHERE seq < 299)
      SELECT seq FROM numbers) AS seq_0_to_299;
