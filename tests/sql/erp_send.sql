-- ERP tables the send side reads: company settings, neighbourhoods with their fee
-- quadrants, and the product catalogue with brands, models, groups and price tables.

CREATE TABLE parametros (
  codigo INT NOT NULL AUTO_INCREMENT,
  empresa INT NOT NULL DEFAULT 1,
  fantasia VARCHAR(50),
  cidade VARCHAR(50),
  uf CHAR(2),
  site VARCHAR(50),
  tabelapadrao INT,
  dinheiro INT,
  boleto INT,
  cartao_avista INT,
  deposito INT,
  duplicata INT,
  condicao INT,
  historico_venda INT,
  naocontrolacomanda SMALLINT NOT NULL DEFAULT 0,
  lancaprodutoindividual SMALLINT NOT NULL DEFAULT 0,
  databaseatendimento DATE,
  tipoatendimento INT,
  valorminimoparcela DOUBLE NOT NULL DEFAULT 0,
  maximoparcela INT NOT NULL DEFAULT 1,
  PRIMARY KEY (codigo),
  KEY parametros_empresa (empresa)
) ENGINE=InnoDB;

CREATE TABLE parametros_producao (
  codigo INT NOT NULL AUTO_INCREMENT,
  empresa INT NOT NULL,
  utilizaqrcode CHAR(1) DEFAULT 'N',
  modelo_sabor INT,
  modelo_borda INT,
  modelo_tamanho INT,
  modelo_adicional INT,
  utilizapagamentoapp CHAR(1) DEFAULT 'N',
  ematendimento CHAR(1) DEFAULT 'N',
  bloqueiapagmentoonline CHAR(1) DEFAULT 'N',
  marca_pizza INT,
  marca_calzone INT,
  grupo_bebida INT,
  grupo_outros INT,
  balcao_naoimprime INT NOT NULL DEFAULT 0,
  PRIMARY KEY (codigo),
  KEY parametros_producao_empresa (empresa)
) ENGINE=InnoDB;

CREATE TABLE quadrante (
  codigo INT NOT NULL AUTO_INCREMENT,
  descricao VARCHAR(50),
  taxa DOUBLE NOT NULL DEFAULT 0,
  sincronizado CHAR(1) NOT NULL DEFAULT 'N',
  PRIMARY KEY (codigo)
) ENGINE=InnoDB;

CREATE TABLE bairro (
  codigo INT NOT NULL AUTO_INCREMENT,
  nome VARCHAR(100) NOT NULL,
  cidade VARCHAR(50),
  quadrante INT,
  sincronizado CHAR(1) NOT NULL DEFAULT 'N',
  PRIMARY KEY (codigo),
  KEY bairro_quadrante (quadrante)
) ENGINE=InnoDB;

CREATE TABLE marca (
  codigo INT NOT NULL AUTO_INCREMENT,
  descricao VARCHAR(50) NOT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB;

CREATE TABLE modelo (
  codigo INT NOT NULL AUTO_INCREMENT,
  descricao VARCHAR(100) NOT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB;

CREATE TABLE grupo (
  codigo INT NOT NULL AUTO_INCREMENT,
  descricao VARCHAR(50) NOT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB;

CREATE TABLE subgrupo (
  codigo INT NOT NULL AUTO_INCREMENT,
  grupo INT,
  descricao VARCHAR(50) NOT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB;

CREATE TABLE produto (
  codigo INT NOT NULL AUTO_INCREMENT,
  nome VARCHAR(250) NOT NULL,
  descricao VARCHAR(250),
  marca INT,
  modelo INT,
  grupo INT,
  subgrupo INT,
  situa_tribut_cofins VARCHAR(20),
  controlasabor CHAR(1) NOT NULL DEFAULT 'N',
  multiplo INT NOT NULL DEFAULT 1,
  ativo CHAR(1) NOT NULL DEFAULT 'S',
  mostrarnainternet CHAR(1) NOT NULL DEFAULT 'S',
  destaque_internet CHAR(1) NOT NULL DEFAULT 'N',
  comprimento DOUBLE,
  altura DOUBLE,
  largura DOUBLE,
  peso_bruto DOUBLE,
  diametro DOUBLE,
  sincronizado CHAR(1) NOT NULL DEFAULT 'N',
  PRIMARY KEY (codigo),
  KEY produto_modelo (modelo),
  KEY produto_sincronizado (sincronizado)
) ENGINE=InnoDB;

-- A price table applies to the products of one model, under a brand (0, 1 and 2 are
-- shared brands).
CREATE TABLE tabela_preco (
  codigo INT NOT NULL AUTO_INCREMENT,
  descricao VARCHAR(50),
  marca INT NOT NULL DEFAULT 0,
  modelo INT NOT NULL,
  ativa CHAR(1) NOT NULL DEFAULT 'S',
  PRIMARY KEY (codigo),
  KEY tabela_preco_modelo (modelo)
) ENGINE=InnoDB;

-- A product's prices in one price table; also the cost table of order items.
CREATE TABLE items_tabela (
  codigo INT NOT NULL AUTO_INCREMENT,
  tabela INT NOT NULL,
  produto INT NOT NULL,
  valor DOUBLE NOT NULL DEFAULT 0,
  valor_avista DOUBLE NOT NULL DEFAULT 0,
  valor_atacado DOUBLE NOT NULL DEFAULT 0,
  valor_minimo DOUBLE NOT NULL DEFAULT 0,
  sincronizado CHAR(1) NOT NULL DEFAULT 'N',
  PRIMARY KEY (codigo),
  KEY items_tabela_tabela_produto (tabela, produto),
  KEY items_tabela_produto (produto)
) ENGINE=InnoDB;

CREATE TABLE produtoatendimento (
  codigo INT NOT NULL AUTO_INCREMENT,
  produto INT NOT NULL,
  naocontrolanada CHAR(1) DEFAULT 'N',
  PRIMARY KEY (codigo),
  KEY produtoatendimento_produto (produto)
) ENGINE=InnoDB;
