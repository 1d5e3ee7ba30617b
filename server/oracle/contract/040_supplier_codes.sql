-- The codes the material arrives with: the EAN/GTIN of a material's unit or of the supplier's box,
-- kept per material and unit, so that the receiving clerk can count by scanning. One scan of a code
-- counts QUANTIDADE of CODIGO_UNIDADE_MEDIDA. A code is a GTIN in its 14 digits, check digit
-- included. Written to run again: what already exists is left as it is.
DECLARE
    PROCEDURE executa(p_sql VARCHAR2) IS
    BEGIN
        EXECUTE IMMEDIATE p_sql;
    EXCEPTION
        WHEN OTHERS THEN
            -- ORA-00955 name already used, ORA-01408 columns already indexed
            IF SQLCODE NOT IN (-955, -1408) THEN
                RAISE;
            END IF;
    END;
BEGIN
    executa('CREATE TABLE KAVRO_MAT.MATERIAL_CODIGO_FORNECEDOR (
                 CODIGO_BARRAS         VARCHAR2(14) NOT NULL
                                       CONSTRAINT PK_MATERIAL_CODIGO_FORNECEDOR PRIMARY KEY
                                       CONSTRAINT CK_MATERIAL_CODIGO_FORNECEDOR_GTIN
                                           CHECK (REGEXP_LIKE(CODIGO_BARRAS, ''^[0-9]{14}$'')),
                 CODIGO_MATERIAL       NUMBER(10) NOT NULL
                                       CONSTRAINT FK_MATERIAL_CODIGO_FORN_MAT REFERENCES KAVRO_MAT.MATERIAL (CODIGO_MATERIAL),
                 CODIGO_UNIDADE_MEDIDA VARCHAR2(6) NOT NULL
                                       CONSTRAINT FK_MATERIAL_CODIGO_FORN_UN
                                           REFERENCES KAVRO_MAT.UNIDADE_MEDIDA (CODIGO_UNIDADE_MEDIDA),
                 QUANTIDADE            NUMBER(15,4) DEFAULT 1 NOT NULL
                                       CONSTRAINT CK_MATERIAL_CODIGO_FORN_QTD CHECK (QUANTIDADE > 0),
                 CODIGO_FORNECEDOR     NUMBER(8)
                                       CONSTRAINT FK_MATERIAL_CODIGO_FORN_FORN
                                           REFERENCES KAVRO_MAT.FORNECEDOR (CODIGO_FORNECEDOR),
                 DESCRICAO             VARCHAR2(60)
             )');
    executa('CREATE INDEX KAVRO_MAT.IX_MATERIAL_CODIGO_FORN_MAT
                 ON KAVRO_MAT.MATERIAL_CODIGO_FORNECEDOR (CODIGO_MATERIAL, CODIGO_UNIDADE_MEDIDA)');
    executa('GRANT SELECT, INSERT, UPDATE, DELETE ON KAVRO_MAT.MATERIAL_CODIGO_FORNECEDOR TO KAVRO_USER');
END;
/
