-- A PRODUTO-like table of @linhas rows (at most 4,000,000), generated on the server from MariaDB's
-- Sequence engine: an int key, short and long varchars, nullable columns, a decimal, a double, a
-- date-time and lojas_leram. About 100 bytes of values per row; the same rows on every run and on
-- every server. The caller chooses the database and sets @linhas and @passo_chave first; row n gets
-- the key n * @passo_chave (the divergence run uses 2, so rows added later can sit between them).
-- The server stores the name in lower case (lower_case_table_names=1): PRODUTO and produto are one.
DROP TABLE IF EXISTS PRODUTO;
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

-- One transaction: far quicker than a commit per row, and the rows arrive in key order.
SET SESSION unique_checks = 0;
START TRANSACTION;
INSERT INTO PRODUTO
SELECT seq * @passo_chave,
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
-- The condition reads as a range of the sequence, so the larger bound costs nothing at smaller sizes.
FROM seq_1_to_4000000
WHERE seq <= @linhas;
COMMIT;
