-- Added to the volume scenario for the batch tests, photo database: photos of a few
-- hundred kilobytes, one the store already holds, and bytes that need escaping.
INSERT INTO fotos (codigo, produto, descricao, principal, foto, sincronizado)
SELECT 10 + seq, 1000 + seq, CONCAT('Foto ', seq), 'N',
       CONCAT(REPEAT(X'00275C3B', 1000 * (1 + seq)), UNHEX(HEX(seq))), 'N'
FROM seq_0_to_19;
INSERT INTO fotos (codigo, produto, descricao, principal, foto, sincronizado)
VALUES (5, 10, 'Nova', 'S', X'0102', 'N');
