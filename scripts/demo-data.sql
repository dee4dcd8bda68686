-- Demo data for `make demo`: a pizzeria's ERP with its photo database, and an online store
-- on which one customer has registered and placed one order. Loaded after the table
-- definitions of tests/sql into freshly created databases.

-- ---------------------------------------------------------------------------------------
-- ERP
USE quendrel_demo_erp;

-- Company 1 and its store settings.
INSERT INTO parametros (codigo, empresa, fantasia, cidade, uf, site, tabelapadrao, dinheiro,
  boleto, cartao_avista, deposito, duplicata, condicao, historico_venda, naocontrolacomanda,
  lancaprodutoindividual, databaseatendimento, tipoatendimento, valorminimoparcela, maximoparcela)
VALUES (1, 1, 'Pizzaria Bella Demo', 'Curitiba', 'PR', 'www.bellademo.com.br', 1, 1,
  2, 3, 4, 5, 2, 1, 0,
  0, '2024-03-10', 1, 30.00, 3);

INSERT INTO parametros_producao (empresa, utilizaqrcode, modelo_sabor, modelo_borda,
  modelo_tamanho, modelo_adicional, utilizapagamentoapp, ematendimento, bloqueiapagmentoonline,
  marca_pizza, marca_calzone, grupo_bebida, grupo_outros, balcao_naoimprime)
VALUES (1, 'N', 1, 0, 0, 0, 'S', 'S', 'N', 1, 0, 2, 0, 0);

-- Delivery fees: neighbourhoods in two quadrants.
INSERT INTO quadrante (codigo, descricao, taxa) VALUES
  (1, 'Centro', 5.00),
  (2, 'Zona Norte', 8.50);

INSERT INTO bairro (codigo, nome, cidade, quadrante) VALUES
  (1, 'Centro', 'Curitiba', 1),
  (2, 'Batel', 'Curitiba', 1),
  (3, 'Boa Vista', 'Curitiba', 2),
  (4, 'Cabral', 'Curitiba', 2);

-- Catalogue: the pizzas belong to brand 3 and are priced both in the house table (brand 1)
-- and in the express table (brand 3), so each pizza reaches the store once per brand.
INSERT INTO marca (codigo, descricao) VALUES
  (1, 'Bella Casa'),
  (3, 'Bella Express');

INSERT INTO modelo (codigo, descricao) VALUES
  (1, 'Pizzas'),
  (2, 'Bebidas');

INSERT INTO grupo (codigo, descricao) VALUES
  (1, 'Pizzas'),
  (2, 'Bebidas');

INSERT INTO subgrupo (codigo, grupo, descricao) VALUES
  (1, 1, 'Salgadas'),
  (2, 2, 'Refrigerantes');

INSERT INTO produto (codigo, nome, descricao, marca, modelo, grupo, subgrupo,
  situa_tribut_cofins, controlasabor, multiplo, destaque_internet, peso_bruto, diametro) VALUES
  (1, 'PIZZA MUSSARELA', 'Molho de tomate, mussarela e oregano', 3, 1, 1, 1, 'GRANDE', 'S', 1,
   'S', 1.2, 35),
  (2, 'PIZZA CALABRESA', 'Molho de tomate, calabresa e cebola', 3, 1, 1, 1, 'GRANDE', 'S', 1,
   'N', 1.3, 35),
  (3, 'REFRIGERANTE COLA 2L', 'Garrafa de 2 litros', 1, 2, 2, 2, '2L', 'N', 1, 'N', 2.1, NULL);

INSERT INTO tabela_preco (codigo, descricao, marca, modelo, ativa) VALUES
  (1, 'Pizzas balcao', 1, 1, 'S'),
  (2, 'Pizzas express', 3, 1, 'S'),
  (3, 'Bebidas', 1, 2, 'S');

INSERT INTO items_tabela (tabela, produto, valor, valor_avista, valor_atacado, valor_minimo) VALUES
  (1, 1, 50.00, 47.50, 45.00, 42.00),
  (1, 2, 55.00, 52.00, 49.50, 46.00),
  (2, 1, 54.00, 51.00, 48.00, 45.00),
  (2, 2, 59.00, 56.00, 53.00, 50.00),
  (3, 3, 20.00, 19.00, 17.00, 15.00);

INSERT INTO produtoatendimento (produto, naocontrolanada) VALUES (3, 'S');

-- Payment condition 2: three installments, 30 days apart.
INSERT INTO items_condicao (condicao, ordem, periodo, percentual) VALUES
  (2, 1, 30, 33.3333),
  (2, 2, 30, 33.3333),
  (2, 3, 30, 33.3334);

-- Stock entries, the source of the items' cost prices: the latest entry of a product wins.
INSERT INTO est_mov (codigo, empresa, data, tipo, documento, fornecedor) VALUES
  (1, 1, '2024-02-01', 'E', 'NF 1001', 1),
  (2, 1, '2024-03-01', 'E', 'NF 1187', 1);

INSERT INTO est_items (est_mov, empresa, tipo, produto, quantidade, valor) VALUES
  (1, 1, 'E', 1, 40, 17.5000),
  (1, 1, 'E', 2, 40, 19.2500),
  (1, 1, 'E', 3, 120, 6.4000),
  (2, 1, 'E', 1, 40, 18.1000);

-- ---------------------------------------------------------------------------------------
-- Photo database
USE fotos;

-- A 2x2 PNG.
INSERT INTO fotos (codigo, produto, descricao, principal, foto, caminho, data_cadastro) VALUES
  (1, 1, 'Pizza mussarela', 'S',
   UNHEX(CONCAT('89504E470D0A1A0A0000000D4948445200000002000000020802000000FDD49A73',
                '0000001249444154789C63B8A025F3E9A00D038402002A9D060BE59D2D4700000000',
                '49454E44AE426082')),
   'fotos/pizza-mussarela.png', '2024-03-01 10:00:00');

-- ---------------------------------------------------------------------------------------
-- Online store
USE quendrel_demo_loja;

-- A customer who registered on the store, not yet known to the ERP.
INSERT INTO usuario (codigo, nome, cpf, cnpj, tipo, telefone, sexo, nascimento, email, senha,
  concorda, data, ativo) VALUES
  (1, 'Maria José da Conceição', '52998224725', NULL, 1, '(41) 99876-5432', 'F', '1985-04-12',
   'maria.conceicao@example.com', 'x', 'S', '2024-03-10', 'S');

-- Her order: three items, 145.00 plus a 5.00 delivery fee, under payment condition 2.
INSERT INTO pedido (codigo, cliente, data, condicao, forma_pagamento, endereco, numero,
  complemento, referencia, bairro, total, taxaentrega, troco, obs, status) VALUES
  (1, 1, '2024-03-10 19:30:00', 2, 5, 'Rua XV de Novembro', '700', 'Apto 12',
   'Perto da praca', 'Centro', 145.00, 5.00, NULL, 'Interfone quebrado, ligar ao chegar',
   'PENDENTE');

INSERT INTO items_pedido (codigo, pedido, produto, quantidade, valor, total, observacoes) VALUES
  (1, 1, 1, 1, 50.00, 50.00, 'Bem assada'),
  (2, 1, 2, 1, 55.00, 55.00, 'Sem cebola'),
  (3, 1, 3, 2, 20.00, 40.00, NULL);
