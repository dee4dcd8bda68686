-- ERP tables that receive the store's customers and orders: customers, orders, their
-- items and installments, stock movements (cost prices) and payment conditions.

CREATE TABLE cliente (
  codigo INT NOT NULL AUTO_INCREMENT,
  empresa INT NOT NULL DEFAULT 1,
  data DATE NULL,
  opcao VARCHAR(20) NOT NULL DEFAULT 'CLIENTE',
  tipo VARCHAR(11) NULL,
  razao VARCHAR(150) NOT NULL DEFAULT '',
  fantasia VARCHAR(150) NULL,
  cpf VARCHAR(20) NULL,
  cnpj VARCHAR(20) NULL,
  rg VARCHAR(20) NULL,
  ie VARCHAR(20) NULL,
  nascimento DATE NULL,
  endereco VARCHAR(100) NULL,
  numero VARCHAR(10) NULL,
  bairro INT NULL,
  cidade VARCHAR(60) NULL,
  uf CHAR(2) NULL,
  cep VARCHAR(9) NULL,
  fone1 VARCHAR(20) NULL,
  fone2 VARCHAR(20) NULL,
  fax VARCHAR(20) NULL,
  email VARCHAR(200) NULL,
  ativo CHAR(1) NOT NULL DEFAULT 'S',
  consum_final CHAR(1) NOT NULL DEFAULT 'N',
  origem INT NOT NULL DEFAULT 0,
  simples CHAR(1) NOT NULL DEFAULT '0',
  importado CHAR(1) NOT NULL DEFAULT 'N',
  limite_credito DECIMAL(15,2) NOT NULL DEFAULT 0,
  criador INT NULL,
  usuario INT NULL,
  id_internet INT NULL DEFAULT 0,
  observacao TEXT NULL,
  sincronizado CHAR(1) NOT NULL DEFAULT '0',
  PRIMARY KEY (codigo),
  KEY cliente_cpf (cpf),
  KEY cliente_cnpj (cnpj),
  KEY cliente_id_internet (id_internet)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE pedido (
  codigo INT NOT NULL AUTO_INCREMENT,
  empresa INT NOT NULL DEFAULT 1,
  data DATE NULL,
  hora TIME NULL,
  cliente INT NOT NULL DEFAULT 0,
  tipomovimento INT NOT NULL DEFAULT 0,
  setor INT NOT NULL DEFAULT 0,
  historico INT NOT NULL DEFAULT 0,
  condicao INT NULL,
  forma_pagamento INT NULL,
  tabela_preco INT NOT NULL DEFAULT 0,
  orcamento INT NOT NULL DEFAULT 0,
  nota INT NOT NULL DEFAULT 0,
  vias INT NOT NULL DEFAULT 0,
  entregador INT NOT NULL DEFAULT 0,
  usuario INT NULL,
  realizado INT NULL,
  quadrante INT NOT NULL DEFAULT 0,
  prazo_entrega INT NOT NULL DEFAULT 0,
  cobrar_frete CHAR(1) NOT NULL DEFAULT 'N',
  impresso CHAR(1) NOT NULL DEFAULT 'N',
  endereco VARCHAR(100) NULL,
  numero VARCHAR(10) NULL,
  complemento VARCHAR(60) NULL,
  referencia VARCHAR(100) NULL,
  bairro INT NULL,
  total_produto DECIMAL(15,2) NOT NULL DEFAULT 0,
  desconto DECIMAL(15,2) NOT NULL DEFAULT 0,
  frete DECIMAL(15,2) NOT NULL DEFAULT 0,
  subtotal DECIMAL(15,2) NOT NULL DEFAULT 0,
  soma DECIMAL(15,2) NOT NULL DEFAULT 0,
  troco DECIMAL(15,2) NULL,
  obs TEXT NULL,
  status VARCHAR(20) NULL DEFAULT 'ABERTO',
  id_integracao INT NULL,
  sincronizado INT NOT NULL DEFAULT 0,
  PRIMARY KEY (codigo),
  KEY pedido_id_integracao (id_integracao),
  KEY pedido_sincronizado (sincronizado)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE items_pedido (
  codigo INT NOT NULL AUTO_INCREMENT,
  pedido INT NOT NULL,
  produto INT NOT NULL,
  quantidade DECIMAL(15,3) NOT NULL DEFAULT 1,
  valor DECIMAL(15,2) NOT NULL DEFAULT 0,
  desconto DECIMAL(15,2) NOT NULL DEFAULT 0,
  total DECIMAL(15,2) NOT NULL DEFAULT 0,
  custo DECIMAL(15,4) NOT NULL DEFAULT 0,
  obs VARCHAR(255) NULL,
  PRIMARY KEY (codigo),
  KEY items_pedido_pedido (pedido)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Stock movements: a header per document and its items; tipo 'E' is an entry.
CREATE TABLE est_mov (
  codigo INT NOT NULL AUTO_INCREMENT,
  empresa INT NOT NULL DEFAULT 1,
  data DATE NULL,
  tipo CHAR(1) NOT NULL DEFAULT 'E',
  documento VARCHAR(20) NULL,
  fornecedor INT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE est_items (
  codigo INT NOT NULL AUTO_INCREMENT,
  est_mov INT NOT NULL,
  empresa INT NOT NULL DEFAULT 1,
  tipo CHAR(1) NOT NULL DEFAULT 'E',
  produto INT NOT NULL,
  quantidade DECIMAL(15,3) NOT NULL DEFAULT 0,
  valor DECIMAL(15,4) NULL,
  PRIMARY KEY (codigo),
  KEY est_items_produto (produto),
  KEY est_items_est_mov (est_mov)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per installment of a payment condition; periodo is in days.
CREATE TABLE items_condicao (
  codigo INT NOT NULL AUTO_INCREMENT,
  condicao INT NOT NULL,
  ordem INT NOT NULL DEFAULT 0,
  periodo INT NULL,
  percentual DECIMAL(7,4) NULL,
  PRIMARY KEY (codigo),
  KEY items_condicao_condicao (condicao, ordem)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE parcelas_pedido (
  pedido INT NOT NULL,
  parcela INT NOT NULL,
  valor DECIMAL(15,2) NULL,
  vencimento DATE NULL,
  dia VARCHAR(50) NULL,
  empresa INT NULL,
  valor2 DECIMAL(15,2) NULL DEFAULT 0,
  PRIMARY KEY (pedido, parcela)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
