-- Added to the reference scenario for the fault and crash tests: two more photos, one
-- without bytes or description.
INSERT INTO fotos (codigo, produto, descricao, principal, foto, sincronizado)
VALUES (2, 11, 'Suco', 'S', X'FFD8FFE000104A464946', 'N'), (3, 12, NULL, 'N', NULL, 'N');
