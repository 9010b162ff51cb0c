-- The branch's side: rows the central server never received, and local edits.
USE loja;
INSERT INTO produto VALUES
  (8, 'Biscoito recheado 140g', 2.99, '2026-12-01 11:00:00', 'C'),
  (9, 'Sabão em pó 1kg', 12.90, '2026-12-01 11:05:00', 'C');
UPDATE produto SET preco = 18.20, alterado = '2026-12-02 09:00:00', lojas_leram = 'C' WHERE produto_id = 4;
-- Only the marker differs: not a divergence.
UPDATE produto SET lojas_leram = 'C' WHERE produto_id = 6;
INSERT INTO cliente VALUES (103, 'Pedro Henrique Alves', 'Valinhos', '1990-07-21', 'C');
-- RECEBER, one case of the date rule each: 1 changed here last (newer locally), 3 changed on both
-- sides at the same moment, 5 never reached the central server.
UPDATE receber SET valor = 160.00, data_alteracao = '2026-12-05 10:00:00', lojas_leram = 'C' WHERE receber_id = 1;
UPDATE receber SET valor = 305.00, data_alteracao = '2026-12-04 12:00:00', lojas_leram = 'C' WHERE receber_id = 3;
INSERT INTO receber VALUES (5, 12, 103, 42.00, '2026-12-20', '2026-12-03 10:00:00', 'C');
