-- The changes applied to this database by kavro-db.sql: each schema change (TIPO 'V', with its
-- version) once. The same register as the PostgreSQL database's kavro.versao_esquema.
DECLARE
    v_existe NUMBER;
BEGIN
    SELECT COUNT(*) INTO v_existe FROM all_tables WHERE owner = 'KAVRO' AND table_name = 'VERSAO_ESQUEMA';
    IF v_existe = 0 THEN
        EXECUTE IMMEDIATE q'[
            CREATE TABLE kavro.versao_esquema (
                versao       VARCHAR2(200) CONSTRAINT uk_versao_esquema UNIQUE,
                arquivo      VARCHAR2(400) CONSTRAINT pk_versao_esquema PRIMARY KEY,
                tipo         CHAR(1) NOT NULL CONSTRAINT ck_versao_esquema_tipo CHECK (tipo IN ('V', 'R')),
                checksum     VARCHAR2(64) NOT NULL,
                aplicada_em  TIMESTAMP DEFAULT SYSTIMESTAMP NOT NULL,
                aplicada_por VARCHAR2(128) DEFAULT USER NOT NULL,
                CONSTRAINT ck_versao_esquema_versao CHECK ((tipo = 'V' AND versao IS NOT NULL) OR (tipo = 'R' AND versao IS NULL))
            )]';
    END IF;
END;
/
