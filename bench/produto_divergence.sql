-- A PRODUTO-like table of @linhas rows, generated on the server from MariaDB's Sequence engine, the
-- same rows on every run and on both servers. The caller chooses the database and sets @linhas
-- (at most 1,000,000) first. Keys are even (2, 4, 6, ...), so the rows the central copy gains later
-- can sit between them (odd keys) instead of all at the end.
DROP TABLE IF EXISTS PRODUTO;
DROP TABLE IF EXISTS gerado;
CREATE TABLE PRODUTO (
  produto_id int NOT NULL PRIMARY KEY,
  codigo_barras varchar(14) NOT NULL,
  descricao varchar(80) NOT NULL,
  unidade varchar(3) NOT NULL,
  marca varchar(30) NULL,
  preco decimal(10,2) NOT NULL,
  peso double NULL,
  alterado datetime NOT NULL,
  observacao varchar(80) NULL,
  lojas_leram varchar(60) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One transaction: far quicker than a commit per row.
SET SESSION unique_checks = 0;
START TRANSACTION;
INSERT INTO PRODUTO
SELECT seq * 2,
       CAST(7891000000000 + (seq * 7919) % 1000000000 AS CHAR),
       CONCAT(ELT(1 + seq % 8, 'Arroz tipo 1', 'Feijão carioca', 'Óleo de soja refinado',
                  'Café torrado e moído', 'Açúcar cristal', 'Leite integral UHT',
                  'Macarrão espaguete', 'Biscoito recheado chocolate'),
              ' ', ELT(1 + (seq DIV 8) % 5, 'Tio João', 'Camil', 'Soya', 'Pilão', 'União'),
              ' ', 1 + seq % 997, 'g'),
       ELT(1 + seq % 3, 'UN', 'KG', 'CX'),
       IF(seq % 10 = 0, NULL, ELT(1 + seq % 6, 'Nestlé', 'Camil', 'Sadia', 'Perdigão', 'Ypê', 'Qualy')),
       (seq % 50000) / 100 + 0.99,
       IF(seq % 4 = 0, NULL, (seq % 2000) / 8),
       TIMESTAMP '2025-01-01 00:00:00' + INTERVAL (seq * 37) % 31536000 SECOND,
       IF(seq % 5 = 0, CONCAT('Reposição semanal, lote ', seq % 1000), NULL),
       CONCAT('*C', IF(seq % 2 = 0, '*1', ''), IF(seq % 3 = 0, '*12', ''), '*', 1 + seq % 53, '*')
FROM seq_1_to_1000000
WHERE seq <= @linhas;
COMMIT;
