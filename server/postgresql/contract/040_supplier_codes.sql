-- The codes the material arrives with: the EAN/GTIN of a material's unit or of the supplier's box,
-- kept per material and unit, so that the receiving clerk can count by scanning. One scan of a code
-- counts QUANTIDADE of CODIGO_UNIDADE_MEDIDA (a box GTIN of 12 units: 12 'UN'). A code is a GTIN
-- in its 14 digits (an EAN-13 "7891234567895" is kept as "07891234567895"), check digit included.

CREATE TABLE IF NOT EXISTS kavro_mat.material_codigo_fornecedor (
    codigo_barras         varchar(14)   NOT NULL
                          CONSTRAINT pk_material_codigo_fornecedor PRIMARY KEY
                          CONSTRAINT ck_material_codigo_fornecedor_gtin CHECK (codigo_barras ~ '^[0-9]{14}$'),
    codigo_material       numeric(10)   NOT NULL
                          CONSTRAINT fk_material_codigo_fornecedor_mat REFERENCES kavro_mat.material (codigo_material),
    codigo_unidade_medida varchar(6)    NOT NULL
                          CONSTRAINT fk_material_codigo_fornecedor_un REFERENCES kavro_mat.unidade_medida (codigo_unidade_medida),
    quantidade            numeric(15,4) DEFAULT 1 NOT NULL
                          CONSTRAINT ck_material_codigo_fornecedor_qtd CHECK (quantidade > 0),
    codigo_fornecedor     numeric(8)
                          CONSTRAINT fk_material_codigo_fornecedor_forn REFERENCES kavro_mat.fornecedor (codigo_fornecedor),
    descricao             varchar(60)
);
CREATE INDEX IF NOT EXISTS ix_material_codigo_fornecedor_mat
    ON kavro_mat.material_codigo_fornecedor (codigo_material, codigo_unidade_medida);

GRANT SELECT, INSERT, UPDATE, DELETE ON kavro_mat.material_codigo_fornecedor TO kavro_user;
