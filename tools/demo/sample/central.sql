-- The head office's side: price changes and rows the branch never received.
USE loja;
UPDATE produto SET preco = 8.99, alterado = '2026-12-02 15:30:00', lojas_leram = '*' WHERE produto_id = 2;
UPDATE produto SET descricao = 'Macarrão espaguete 1kg', preco = 7.80, lojas_leram = '*' WHERE produto_id = 7;
INSERT INTO produto VALUES (10, 'Detergente líquido 500ml', 2.49, '2026-12-02 15:35:00', '*');
UPDATE cliente SET cidade = 'Sumaré', lojas_leram = '*' WHERE cliente_id = 102;
-- RECEBER: 2 changed here last (newer centrally), 3 at the same moment as the branch, 1 older here.
UPDATE receber SET valor = 99.90, data_alteracao = '2026-12-06 08:00:00', lojas_leram = '*' WHERE receber_id = 2;
UPDATE receber SET valor = 315.00, data_alteracao = '2026-12-04 12:00:00', lojas_leram = '*' WHERE receber_id = 3;
UPDATE receber SET valor = 155.00, data_alteracao = '2026-12-01 09:00:00', lojas_leram = '*' WHERE receber_id = 1;
