-- The boxes of the label engine's box labels, as the receiving dock knows them.
--
-- KAVRO_MAT.CAIXA_CONFERIDA: every box read into a count (a purchase check, or the count of a
-- redispatch), one row per company and box, so that a box counts once whoever reads it and
-- whenever. The detail forms write a box in the same transaction as the count that includes it,
-- and remove it with the count that takes it back ("Desfazer leitura"); removing a check frees its
-- boxes.
--
-- KAVRO_MAT.CAIXA_IMPRESSA: every box whose label the label form printed, written once the printer
-- took the label: the order, check, material and quantity it was printed for. A second copy is
-- printed only of a box found here, for its order and company, with the material and quantity
-- recorded here.
--
-- Box numbers are compared normalised (upper case, without the blanks and separators a scanner
-- adds): NUMERO_CAIXA keeps the text as it was read or printed, NUMERO_CAIXA_NORMALIZADO is the key.
-- Written to run again: what already exists is left as it is.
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
    executa('CREATE TABLE KAVRO_MAT.CAIXA_CONFERIDA (
                 CODIGO_EMPRESA           NUMBER(4) NOT NULL
                                          CONSTRAINT FK_CAIXA_CONFERIDA_EMPRESA REFERENCES KAVRO_FIS.EMPRESA (CODIGO_EMPRESA),
                 NUMERO_CAIXA_NORMALIZADO VARCHAR2(30) NOT NULL,
                 NUMERO_CAIXA             VARCHAR2(60) NOT NULL,
                 ANO_ORDEM_COMPRA         NUMBER(4) NOT NULL,
                 NUMERO_ORDEM_COMPRA      NUMBER(8) NOT NULL,
                 ID_CONFERENCIA_FISICA_OC NUMBER(10),
                 CODIGO_MATERIAL          NUMBER(10) NOT NULL,
                 QUANTIDADE               NUMBER(15,4) NOT NULL,
                 USUARIO                  VARCHAR2(128) DEFAULT SYS_CONTEXT(''USERENV'', ''SESSION_USER'') NOT NULL,
                 DATA_LEITURA             DATE DEFAULT SYSDATE NOT NULL,
                 CONSTRAINT PK_CAIXA_CONFERIDA PRIMARY KEY (CODIGO_EMPRESA, NUMERO_CAIXA_NORMALIZADO),
                 CONSTRAINT FK_CAIXA_CONFERIDA_CONFERENCIA FOREIGN KEY (ID_CONFERENCIA_FISICA_OC)
                     REFERENCES KAVRO_MAT.CONFERENCIA_FISICA_OC (ID_CONFERENCIA_FISICA_OC) ON DELETE CASCADE,
                 CONSTRAINT FK_CAIXA_CONFERIDA_OC FOREIGN KEY (ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA)
                     REFERENCES KAVRO_MAT.ORDEM_COMPRA (ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA) ON DELETE CASCADE
             )');
    executa('CREATE INDEX KAVRO_MAT.IX_CAIXA_CONFERIDA_OC
                 ON KAVRO_MAT.CAIXA_CONFERIDA (ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA, ID_CONFERENCIA_FISICA_OC)');
    executa('CREATE INDEX KAVRO_MAT.IX_CAIXA_CONFERIDA_CONFERENCIA
                 ON KAVRO_MAT.CAIXA_CONFERIDA (ID_CONFERENCIA_FISICA_OC)');
    executa('CREATE TABLE KAVRO_MAT.CAIXA_IMPRESSA (
                 CODIGO_EMPRESA           NUMBER(4) NOT NULL
                                          CONSTRAINT FK_CAIXA_IMPRESSA_EMPRESA REFERENCES KAVRO_FIS.EMPRESA (CODIGO_EMPRESA),
                 NUMERO_CAIXA_NORMALIZADO VARCHAR2(30) NOT NULL,
                 NUMERO_CAIXA             VARCHAR2(30) NOT NULL,
                 ANO_ORDEM_COMPRA         NUMBER(4) NOT NULL,
                 NUMERO_ORDEM_COMPRA      NUMBER(8) NOT NULL,
                 ID_CONFERENCIA_FISICA_OC NUMBER(10),
                 CODIGO_MATERIAL          NUMBER(10) NOT NULL,
                 QUANTIDADE               NUMBER(10) NOT NULL,
                 ESTACAO                  VARCHAR2(60),
                 USUARIO                  VARCHAR2(128) DEFAULT SYS_CONTEXT(''USERENV'', ''SESSION_USER'') NOT NULL,
                 DATA_IMPRESSAO           DATE DEFAULT SYSDATE NOT NULL,
                 CONSTRAINT PK_CAIXA_IMPRESSA PRIMARY KEY (CODIGO_EMPRESA, NUMERO_CAIXA_NORMALIZADO),
                 CONSTRAINT FK_CAIXA_IMPRESSA_OC FOREIGN KEY (ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA)
                     REFERENCES KAVRO_MAT.ORDEM_COMPRA (ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA) ON DELETE CASCADE
             )');
    -- Clerks read and write boxes as their statements do: a box read is added and taken back, a
    -- box printed is only added.
    executa('GRANT SELECT, INSERT, DELETE ON KAVRO_MAT.CAIXA_CONFERIDA TO KAVRO_USER');
    executa('GRANT SELECT, INSERT ON KAVRO_MAT.CAIXA_IMPRESSA TO KAVRO_USER');
END;
/
