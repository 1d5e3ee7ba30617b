-- The material label of the supply check: each company's layout and the materials' barcodes:
-- the ERP's.
BEGIN
    kavro.kavro_db_exige('021_material_labels', sys.odcivarchar2list(
        'KAVRO_MAT.PARAMETRO_MATERIAIS',
        'KAVRO_MAT.MATERIAL_SAIDA_CODBARRAS'));
END;
/
