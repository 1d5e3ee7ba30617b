-- What kavro-db.sql keeps in the database, made when missing:
--   * KAVRO.VERSAO_ESQUEMA, the changes applied to this database: each schema change (TIPO 'V',
--     with its version) once, with the SHA-256 of its file. The same register as the PostgreSQL
--     database's kavro.versao_esquema.
--   * KAVRO.VERSAO_ESQUEMA_CONHECIDA, the changes the scripts of this run know, in their order, with
--     their SHA-256 (alteracoes.sql fills it): a global temporary table, each session's own.
--   * KAVRO.KAVRO_DB_EXIGE, which stops a change when the ERP lacks objects it builds on.
-- Only the installing owner uses them; nothing is granted to the library's users.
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
    SELECT COUNT(*) INTO v_existe FROM all_tables WHERE owner = 'KAVRO' AND table_name = 'VERSAO_ESQUEMA_CONHECIDA';
    IF v_existe = 0 THEN
        EXECUTE IMMEDIATE q'[
            CREATE GLOBAL TEMPORARY TABLE kavro.versao_esquema_conhecida (
                ordem    NUMBER(6) NOT NULL,
                arquivo  VARCHAR2(400) NOT NULL,
                checksum VARCHAR2(64) NOT NULL
            ) ON COMMIT PRESERVE ROWS]';
    END IF;
END;
/

CREATE OR REPLACE PROCEDURE kavro.kavro_db_exige(p_alteracao VARCHAR2, p_objetos sys.odcivarchar2list) AUTHID CURRENT_USER AS
    v_faltam VARCHAR2(4000);
BEGIN
    SELECT LISTAGG(n.COLUMN_VALUE, ', ') WITHIN GROUP (ORDER BY n.COLUMN_VALUE)
      INTO v_faltam
      FROM TABLE(p_objetos) n
     WHERE NOT EXISTS (SELECT 1
                         FROM all_objects o
                        WHERE o.owner || '.' || o.object_name = n.COLUMN_VALUE
                          AND o.object_type IN ('TABLE', 'VIEW', 'SEQUENCE', 'PACKAGE', 'PROCEDURE', 'FUNCTION', 'SYNONYM'));
    IF v_faltam IS NOT NULL THEN
        raise_application_error(-20010, 'O banco não tem ' || v_faltam || ', do ERP, de que a biblioteca precisa ('
            || p_alteracao || '): instale o ERP antes da biblioteca ou dê ao usuário que instala acesso a esses objetos.');
    END IF;
END;
/
