-- The codes the demo plant's materials arrive with (kavro_mat.material_codigo_fornecedor): the EAN-13
-- of each material's unit and the GTIN-14 of the suppliers' boxes, with what one scan counts. Trays
-- (1009) are counted by the box (CX): the code of a loose tray (UN) is refused when read, as a code
-- in another unit is. scripts/demo draws them all on a sheet (codigos_fornecedor.png in the demo's
-- folder), with GS1-128 codes of weighed bags and a box label of this system, for trying the scan
-- field with a phone camera or a handheld scanner against the screen. Company 1 takes 5 percent
-- over what is still to receive on an order before a closing needs a user with the right to confirm
-- it; company 2 takes nothing over.

INSERT INTO kavro_mat.material_codigo_fornecedor
       (codigo_barras, codigo_material, codigo_unidade_medida, quantidade, codigo_fornecedor, descricao)
VALUES
    ('07899123410017', 1001, 'UN', 1, 5001, 'Caixa avulsa'),
    ('17899123410014', 1001, 'UN', 25, 5001, 'Fardo de 25 caixas'),
    ('07899123410024', 1002, 'RL', 1, 5002, 'Rolo'),
    ('17899123410021', 1002, 'RL', 6, 5002, 'Caixa de 6 rolos'),
    ('07899123410031', 1003, 'RL', 1, 5008, 'Rolo'),
    ('17899123410038', 1003, 'RL', 12, 5008, 'Caixa de 12 rolos'),
    ('07899123410048', 1004, 'KG', 25, 5004, 'Saco de 25 kg'),
    ('07899123410055', 1005, 'PR', 1, 5005, 'Par'),
    ('17899123410052', 1005, 'PR', 100, 5005, 'Caixa de 100 pares'),
    ('07899123410062', 1006, 'PR', 1, 5005, 'Par'),
    ('07899123410079', 1007, 'L', 5, 5003, 'Galão de 5 L'),
    ('17899123410076', 1007, 'L', 20, 5003, 'Caixa de 4 galões'),
    ('07899123410086', 1008, 'PC', 1, 5002, 'Pacote'),
    ('17899123410083', 1008, 'PC', 10, 5002, 'Fardo de 10 pacotes'),
    ('07899123410093', 1009, 'UN', 1, 5001, 'Bandeja avulsa (UN)'),
    ('17899123410090', 1009, 'CX', 1, 5001, 'Caixa de bandejas'),
    ('07899123410109', 1010, 'RL', 1, 5002, 'Rolo'),
    ('17899123410106', 1010, 'RL', 36, 5002, 'Caixa de 36 rolos'),
    ('07899123410116', 1011, 'UN', 1, 5009, 'Peça'),
    ('07899123410123', 1012, 'PC', 1, 5005, 'Pacote'),
    ('07899123410130', 1013, 'UN', 1, 5005, 'Peça'),
    ('07899123410147', 1014, 'L', 20, 5011, 'Balde de 20 L'),
    ('07899123410154', 1015, 'L', 1, 5003, 'Frasco de 1 L'),
    ('17899123410151', 1015, 'L', 12, 5003, 'Caixa de 12 frascos'),
    ('07899123410161', 1016, 'KG', 25, 5006, 'Saco de 25 kg'),
    ('07899123410178', 1017, 'M', 100, 5007, 'Rolo de 100 m'),
    ('07899123410185', 1018, 'KG', 5, 5006, 'Pacote de 5 kg'),
    ('07899123410192', 1019, 'UN', 1, 5010, 'Pallet'),
    ('07899123410208', 1020, 'PC', 1, 5012, 'Pacote'),
    ('17899123410205', 1020, 'PC', 10, 5012, 'Caixa de 10 pacotes')
ON CONFLICT (codigo_barras) DO UPDATE
   SET codigo_material = EXCLUDED.codigo_material, codigo_unidade_medida = EXCLUDED.codigo_unidade_medida,
       quantidade = EXCLUDED.quantidade, codigo_fornecedor = EXCLUDED.codigo_fornecedor,
       descricao = EXCLUDED.descricao;

INSERT INTO kavro_mat.parametro_recebimento (codigo_empresa, tolerancia_excesso) VALUES (1, 5)
ON CONFLICT (codigo_empresa) DO UPDATE SET tolerancia_excesso = EXCLUDED.tolerancia_excesso;
