-- Makes the central copy of PRODUTO (from produto.sql, keys even) differ from the local one, and
-- writes down every row it touches in "gerado" (key, kind): the benchmark's expected answer.
-- Rows are picked by r = (seq * 7919) mod 10000, where seq = produto_id / 2: 7919 is prime to
-- 10000, so each value of r picks exactly one row in every 10,000, spread over the whole table.
--   r 0-2      deleted                                   0.03 %
--   r 3-6      updated, one column other than lojas_leram 0.04 % (preco, descricao, peso, alterado)
--   r 7-9      a new row with the next (odd) key         0.03 %
--   r 100-149  only lojas_leram changed                  0.5 %   (not a divergence)
DROP TABLE IF EXISTS gerado;
CREATE TABLE gerado (
  produto_id int NOT NULL PRIMARY KEY,
  tipo varchar(10) NOT NULL
) ENGINE=InnoDB;

INSERT INTO gerado
SELECT produto_id + IF(r BETWEEN 7 AND 9, 1, 0),
       CASE WHEN r < 3 THEN 'apagada' WHEN r < 7 THEN 'alterada' WHEN r < 10 THEN 'inserida' ELSE 'lojas' END
FROM (SELECT produto_id, ((produto_id DIV 2) * 7919) % 10000 AS r FROM PRODUTO) AS p
WHERE r < 10 OR r BETWEEN 100 AND 149;

START TRANSACTION;
DELETE PRODUTO FROM PRODUTO JOIN gerado USING (produto_id) WHERE gerado.tipo = 'apagada';

-- One changed column per row; peso also goes from NULL to a value and back.
UPDATE PRODUTO JOIN gerado USING (produto_id)
SET PRODUTO.preco = IF((produto_id DIV 2) * 7919 % 10000 = 3, PRODUTO.preco + 0.01, PRODUTO.preco),
    PRODUTO.descricao = IF((produto_id DIV 2) * 7919 % 10000 = 4, CONCAT(PRODUTO.descricao, ' (novo)'),
                           PRODUTO.descricao),
    PRODUTO.peso = IF((produto_id DIV 2) * 7919 % 10000 = 5, IF(PRODUTO.peso IS NULL, 1.5, NULL), PRODUTO.peso),
    PRODUTO.alterado = IF((produto_id DIV 2) * 7919 % 10000 = 6, PRODUTO.alterado + INTERVAL 1 SECOND,
                          PRODUTO.alterado)
WHERE gerado.tipo = 'alterada';

INSERT INTO PRODUTO
SELECT p.produto_id + 1, p.codigo_barras, CONCAT('Novo ', p.descricao), p.unidade, p.marca, p.preco, p.peso,
       p.alterado, p.observacao, '*C*'
FROM PRODUTO AS p JOIN gerado AS g ON g.produto_id = p.produto_id + 1
WHERE g.tipo = 'inserida';

UPDATE PRODUTO JOIN gerado USING (produto_id)
SET PRODUTO.lojas_leram = CONCAT(PRODUTO.lojas_leram, '53*')
WHERE gerado.tipo = 'lojas';
COMMIT;

-- What the generator did, as counted by the server after the changes.
SELECT tipo, COUNT(*) AS linhas FROM gerado GROUP BY tipo ORDER BY tipo;
