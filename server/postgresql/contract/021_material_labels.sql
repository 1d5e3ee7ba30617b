-- The material label of the supply check: each company's material label layout and the barcode of
-- every material a company labels (type 1: a barcode with the "(2)" prefix and the quantity).

CREATE TABLE IF NOT EXISTS kavro_mat.parametro_materiais (
    codigo_empresa         numeric(4) PRIMARY KEY REFERENCES kavro_fis.empresa,
    id_layout_etq_material numeric(10) REFERENCES kavro_ven.layout_exp
);

CREATE TABLE IF NOT EXISTS kavro_mat.material_saida_codbarras (
    codigo_material   numeric(10) NOT NULL REFERENCES kavro_mat.material,
    codigo_empresa    numeric(4) NOT NULL REFERENCES kavro_fis.empresa,
    tipo_codigo_barra numeric(1),
    codigo_barras     varchar(60),
    PRIMARY KEY (codigo_material, codigo_empresa)
);

GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kavro_mat TO kavro_user;
