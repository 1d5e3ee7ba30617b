-- Second copies of labels: the reasons a label is printed again (a list the operator chooses from,
-- kept by the plant; these are the usual ones), and the box number on every second-copy record, so
-- that the record names its box also when the box has no entry lot (the material labels of the
-- supply check create none). Written to run again: what already exists is left as it is.
DECLARE
    PROCEDURE executa(p_sql VARCHAR2) IS
    BEGIN
        EXECUTE IMMEDIATE p_sql;
    EXCEPTION
        WHEN OTHERS THEN
            -- ORA-00955 name already used, ORA-01430 column already exists
            IF SQLCODE NOT IN (-955, -1430) THEN
                RAISE;
            END IF;
    END;
BEGIN
    executa('CREATE TABLE KAVRO_PCP.MOTIVO_SEGUNDA_VIA (
                 ID_MOTIVO_SEGUNDA_VIA NUMBER(10) CONSTRAINT PK_MOTIVO_SEGUNDA_VIA PRIMARY KEY,
                 DESCRICAO             VARCHAR2(60) NOT NULL,
                 ATIVO                 NUMBER(1) DEFAULT 1 NOT NULL
                                       CONSTRAINT CK_MOTIVO_SEGUNDA_VIA_ATIVO CHECK (ATIVO IN (0, 1))
             )');
    executa('ALTER TABLE KAVRO_PCP.SEGUNDA_VIA ADD (NUMERO_CAIXA VARCHAR2(30))');
    executa('GRANT SELECT, INSERT, UPDATE, DELETE ON KAVRO_PCP.MOTIVO_SEGUNDA_VIA TO KAVRO_USER');
END;
/

MERGE INTO KAVRO_PCP.MOTIVO_SEGUNDA_VIA M
USING (SELECT 1 ID, 'ETIQUETA DANIFICADA' DESCRICAO FROM DUAL UNION ALL
       SELECT 2, 'ETIQUETA ILEGÍVEL' FROM DUAL UNION ALL
       SELECT 3, 'ETIQUETA EXTRAVIADA' FROM DUAL UNION ALL
       SELECT 4, 'FALHA NA IMPRESSÃO' FROM DUAL) N
   ON (M.ID_MOTIVO_SEGUNDA_VIA = N.ID)
 WHEN NOT MATCHED THEN INSERT (ID_MOTIVO_SEGUNDA_VIA, DESCRICAO) VALUES (N.ID, N.DESCRICAO);
COMMIT;
