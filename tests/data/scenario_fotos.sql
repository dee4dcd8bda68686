-- Something pending in every stage, photo database.
INSERT INTO fotos (codigo, produto, descricao, principal, foto, sincronizado)
VALUES (1, 10, 'Refrigerante', 'S', X'89504E470D0A1A0A00FF00', 'N');
