-- Makes every row of the central copy of PRODUTO (from produto.sql) differ from the local one in
-- one column other than lojas_leram, and writes every key down in "gerado" as 'alterada': the
-- benchmark's expected answer for a table where everything differs. The columns changed rotate
-- by key, so the differing columns of the pairs are not all the same.
DROP TABLE IF EXISTS gerado;
CREATE TABLE gerado (
  produto_id int NOT NULL PRIMARY KEY,
  tipo varchar(10) NOT NULL
) ENGINE=InnoDB;

INSERT INTO gerado SELECT produto_id, 'alterada' FROM PRODUTO;

UPDATE PRODUTO
SET preco = IF((produto_id DIV 2) % 3 = 0, preco + 0.01, preco),
    descricao = IF((produto_id DIV 2) % 3 = 1, CONCAT(descricao, ' (novo)'), descricao),
    alterado = IF((produto_id DIV 2) % 3 = 2, alterado + INTERVAL 1 SECOND, alterado);

SELECT tipo, COUNT(*) AS linhas FROM gerado GROUP BY tipo ORDER BY tipo;
