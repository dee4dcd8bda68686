-- The ERP's photo database: product photos waiting to be sent to the store.
CREATE TABLE fotos (
  codigo INT NOT NULL AUTO_INCREMENT,
  produto INT NOT NULL,
  descricao VARCHAR(100),
  principal CHAR(1) NOT NULL DEFAULT 'N',
  foto MEDIUMBLOB,
  caminho VARCHAR(255),
  data_cadastro DATETIME,
  sincronizado CHAR(1) NOT NULL DEFAULT 'N',
  PRIMARY KEY (codigo),
  KEY fotos_produto (produto),
  KEY fotos_sincronizado (sincronizado)
) ENGINE=InnoDB;
