-- Store tables the ERP receives from: registered users, their orders and order items.

CREATE TABLE usuario (
  codigo INT NOT NULL AUTO_INCREMENT,
  nome VARCHAR(100) NULL,
  cpf VARCHAR(20) NULL,
  cnpj VARCHAR(20) NULL,
  tipo INT NULL DEFAULT 1,
  telefone VARCHAR(20) NULL,
  sexo CHAR(1) NULL,
  nascimento DATE NULL,
  email VARCHAR(200) NULL,
  senha VARCHAR(50) NULL,
  concorda CHAR(1) NULL DEFAULT 'N',
  data DATE NULL,
  card_id VARCHAR(90) NULL,
  ultimos_digitos VARCHAR(10) NULL,
  ativo CHAR(1) NULL DEFAULT 'S',
  cod INT NULL,
  id_interno INT NULL,
  token VARCHAR(200) NULL,
  device VARCHAR(300) NULL,
  sincronizado CHAR(1) NOT NULL DEFAULT 'N',
  ultima_atualizacao DATETIME NULL,
  PRIMARY KEY (codigo),
  UNIQUE KEY usuario_email (email),
  KEY usuario_sincronizado (sincronizado)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE pedido (
  codigo INT NOT NULL AUTO_INCREMENT,
  cliente INT NULL,
  data DATETIME NULL,
  condicao INT NULL,
  forma_pagamento INT NULL,
  endereco VARCHAR(100) NULL,
  numero VARCHAR(10) NULL,
  complemento VARCHAR(60) NULL,
  referencia VARCHAR(100) NULL,
  bairro VARCHAR(60) NULL,
  total DECIMAL(15,2) NULL DEFAULT 0,
  taxaentrega DECIMAL(15,2) NULL DEFAULT 0,
  troco DECIMAL(15,2) NULL,
  obs VARCHAR(500) NULL,
  status VARCHAR(20) NOT NULL DEFAULT 'PENDENTE',
  sincronizado CHAR(1) NOT NULL DEFAULT 'N',
  ultima_atualizacao DATETIME NULL,
  PRIMARY KEY (codigo),
  KEY pedido_cliente (cliente),
  KEY pedido_sincronizado (sincronizado)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE items_pedido (
  codigo INT NOT NULL AUTO_INCREMENT,
  pedido INT NOT NULL,
  produto INT NULL,
  quantidade DECIMAL(15,3) NOT NULL DEFAULT 1,
  valor DECIMAL(15,2) NOT NULL DEFAULT 0,
  total DECIMAL(15,2) NOT NULL DEFAULT 0,
  observacoes VARCHAR(255) NULL,
  sincronizado CHAR(1) NOT NULL DEFAULT 'N',
  ultima_atualizacao DATETIME NULL,
  PRIMARY KEY (codigo),
  KEY items_pedido_pedido (pedido)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
