-- Sample retail schema loaded on both demo servers; the per-server files add the divergences.
DROP DATABASE IF EXISTS loja;
CREATE DATABASE loja CHARACTER SET utf8mb4;
USE loja;

CREATE TABLE comunicacao (
  tabela varchar(50) NOT NULL PRIMARY KEY,
  envia_matriz char(1) NOT NULL DEFAULT 'N',
  recebe_matriz char(1) NOT NULL DEFAULT 'N',
  apagado char(1) NOT NULL DEFAULT 'N'
);
INSERT INTO comunicacao VALUES
  ('produto', 'S', 'S', 'N'),
  ('cliente', 'S', 'N', 'N'),
  ('receber', 'N', 'S', 'N'),
  ('vendedor', 'N', 'N', 'N');

CREATE TABLE filial (
  filial_id int NOT NULL PRIMARY KEY,
  nome varchar(40) NOT NULL,
  versao varchar(20)
);
INSERT INTO filial VALUES
  (1, 'Matriz', '002.000.002.002'),
  (12, 'Filial Centro', '002.000.001.009'),
  (13, 'Filial Norte', '002.000.002.002');

CREATE TABLE produto (
  produto_id int NOT NULL PRIMARY KEY,
  descricao varchar(60) NOT NULL,
  preco decimal(10,2) NOT NULL,
  alterado datetime NOT NULL,
  lojas_leram varchar(60) NOT NULL DEFAULT ''
);
INSERT INTO produto VALUES
  (1, 'Arroz tipo 1 5kg', 24.90, '2026-11-02 08:10:00', '*C'),
  (2, 'Feijão carioca 1kg', 8.49, '2026-11-02 08:10:00', '*C'),
  (3, 'Óleo de soja 900ml', 7.99, '2026-11-03 09:00:00', '*C'),
  (4, 'Café torrado 500g', 17.50, '2026-11-05 10:30:00', '*C'),
  (5, 'Açúcar cristal 1kg', 4.79, '2026-11-05 10:30:00', '*C'),
  (6, 'Leite integral 1l', 5.29, '2026-11-06 07:45:00', '*C'),
  (7, 'Macarrão espaguete 500g', 4.15, '2026-11-06 07:45:00', '*C');

CREATE TABLE cliente (
  cliente_id int NOT NULL PRIMARY KEY,
  nome varchar(60) NOT NULL,
  cidade varchar(40),
  nascimento date,
  lojas_leram varchar(60) NOT NULL DEFAULT ''
);
INSERT INTO cliente VALUES
  (100, 'Maria Aparecida Souza', 'Campinas', '1979-03-14', '*C'),
  (101, 'João Batista Lima', 'Jundiaí', '1985-11-02', '*C'),
  (102, 'Ana Paula Ferreira', 'Campinas', NULL, '*C');

CREATE TABLE receber (
  receber_id int NOT NULL,
  filial_id int NOT NULL,
  cliente_id int NOT NULL,
  valor decimal(10,2) NOT NULL,
  vencimento date NOT NULL,
  data_alteracao datetime,
  lojas_leram varchar(60) NOT NULL DEFAULT '',
  PRIMARY KEY (receber_id, filial_id)
);
INSERT INTO receber VALUES
  (1, 12, 100, 150.00, '2026-12-10', '2026-11-10 14:00:00', '*C'),
  (2, 12, 101, 89.90, '2026-12-15', '2026-11-12 16:20:00', '*C'),
  (3, 12, 102, 310.00, '2026-12-18', '2026-11-20 09:00:00', '*C'),
  (4, 12, 100, 75.50, '2026-12-22', '2026-11-21 11:45:00', '*C');

CREATE TABLE vendedor (
  vendedor_id int NOT NULL PRIMARY KEY,
  nome varchar(60) NOT NULL,
  lojas_leram varchar(60) NOT NULL DEFAULT ''
);
INSERT INTO vendedor VALUES (1, 'Carlos', '*C');
