-- What a count may differ from its order. Each company has a receiving tolerance: the percentage
-- by which a material may be received over what is still to receive on its order (no row: 0). A
-- count beyond it is closed only once a user granted the role KAVRO_EXCESSO_RECEBIMENTO has
-- confirmed it; the confirmation of every such material is recorded with that user and the server's
-- time, filled in by the trigger (a session cannot write them, nor confirm without the role). The
-- tolerance is maintained by IT: the library's users read it.
--
-- The trigger reads DBA_ROLE_PRIVS: the owner of KAVRO_MAT needs SELECT on it granted directly
-- (GRANT SELECT ON SYS.DBA_ROLE_PRIVS TO KAVRO_MAT), since a role's grants do not reach PL/SQL.
-- Written to run again: what already exists is left as it is.
DECLARE
    PROCEDURE executa(p_sql VARCHAR2) IS
    BEGIN
        EXECUTE IMMEDIATE p_sql;
    EXCEPTION
        WHEN OTHERS THEN
            -- ORA-00955 name already used, ORA-01408 columns already indexed, ORA-01921 role exists
            IF SQLCODE NOT IN (-955, -1408, -1921) THEN
                RAISE;
            END IF;
    END;
BEGIN
    executa('CREATE TABLE KAVRO_MAT.PARAMETRO_RECEBIMENTO (
                 CODIGO_EMPRESA     NUMBER(4) CONSTRAINT PK_PARAMETRO_RECEBIMENTO PRIMARY KEY
                                    CONSTRAINT FK_PARAMETRO_RECEBIMENTO_EMP REFERENCES KAVRO_FIS.EMPRESA (CODIGO_EMPRESA),
                 TOLERANCIA_EXCESSO NUMBER(5,2) DEFAULT 0 NOT NULL
                                    CONSTRAINT CK_PARAMETRO_RECEBIMENTO_TOL CHECK (TOLERANCIA_EXCESSO >= 0)
             )');
    executa('CREATE TABLE KAVRO_MAT.RECEBIMENTO_EXCESSO (
                 ID_RECEBIMENTO_EXCESSO   NUMBER GENERATED ALWAYS AS IDENTITY
                                          CONSTRAINT PK_RECEBIMENTO_EXCESSO PRIMARY KEY,
                 ANO_ORDEM_COMPRA         NUMBER(4) NOT NULL,
                 NUMERO_ORDEM_COMPRA      NUMBER(8) NOT NULL,
                 ID_CONFERENCIA_FISICA_OC NUMBER(10),
                 CODIGO_MATERIAL          NUMBER(10) NOT NULL
                                          CONSTRAINT FK_RECEBIMENTO_EXCESSO_MAT REFERENCES KAVRO_MAT.MATERIAL (CODIGO_MATERIAL),
                 QUANTIDADE_PEDIDA        NUMBER(15,4) NOT NULL,
                 QUANTIDADE_RECEBIDA      NUMBER(15,4) NOT NULL,
                 QUANTIDADE_CONFERIDA     NUMBER(15,4) NOT NULL,
                 TOLERANCIA_EXCESSO       NUMBER(5,2) NOT NULL,
                 USUARIO                  VARCHAR2(128) NOT NULL,
                 DATA_CONFIRMACAO         DATE NOT NULL,
                 CONSTRAINT FK_RECEBIMENTO_EXCESSO_OC FOREIGN KEY (ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA)
                     REFERENCES KAVRO_MAT.ORDEM_COMPRA (ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA)
             )');
    executa('CREATE INDEX KAVRO_MAT.IX_RECEBIMENTO_EXCESSO_OC
                 ON KAVRO_MAT.RECEBIMENTO_EXCESSO (ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA)');
    executa('CREATE ROLE KAVRO_EXCESSO_RECEBIMENTO');
    executa('GRANT SELECT ON KAVRO_MAT.PARAMETRO_RECEBIMENTO TO KAVRO_USER');
    executa('GRANT SELECT, INSERT ON KAVRO_MAT.RECEBIMENTO_EXCESSO TO KAVRO_USER');
END;
/

CREATE OR REPLACE TRIGGER KAVRO_MAT.TRG_RECEBIMENTO_EXCESSO
BEFORE INSERT OR UPDATE OR DELETE ON KAVRO_MAT.RECEBIMENTO_EXCESSO
FOR EACH ROW
DECLARE
    v_usuario   VARCHAR2(128) := SYS_CONTEXT('USERENV', 'SESSION_USER');
    v_permitido NUMBER;
BEGIN
    IF NOT INSERTING THEN
        raise_application_error(-20011,
            'Uma confirmação de recebimento acima da tolerância não pode ser alterada nem excluída.');
    END IF;
    SELECT COUNT(*)
      INTO v_permitido
      FROM DBA_ROLE_PRIVS R
     WHERE R.GRANTEE = v_usuario
       AND R.GRANTED_ROLE = 'KAVRO_EXCESSO_RECEBIMENTO';
    IF v_permitido = 0 THEN
        raise_application_error(-20012,
            'O usuário ' || v_usuario || ' não tem permissão para confirmar recebimento acima da tolerância.');
    END IF;
    :NEW.USUARIO := v_usuario;
    :NEW.DATA_CONFIRMACAO := SYSDATE;
END;
/
