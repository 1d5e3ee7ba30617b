-- Inconsistencies of the online accounting.
--
-- While the online accounting posts a document it notes every inconsistency it finds (a missing
-- account, an unbalanced entry, ...) as pending, then fails with an error whose text carries the
-- mark "CTB_ONLINE". The screen that receives such an error asks the server to record the pending
-- inconsistencies (grava_inconsistencia), lists kavro_fis.inconsistencia_contabilizacao, and then
-- resets the pending ones (zera_inconsistencia) and deletes the listed rows.
--
-- Both places are private to the database session, like kavro.kavro_session:
--   * kavro_fis.inconsistencia_contabilizacao is a view over rows keyed by the session id
--     (kavro.id_sessao()); a session sees, lists and deletes only its own rows;
--   * the pending inconsistencies must outlive the failure that reports them: the failing
--     statement's transaction is rolled back, and everything it wrote with it. So they are kept
--     by the backend's process id and start time (which no rollback undoes) and written by a
--     connection of their own (dblink), whose writes commit at once. Without dblink they are
--     written in the caller's transaction and survive only when it commits.

CREATE SCHEMA IF NOT EXISTS kavro_dblink;
DO $$
BEGIN
    CREATE EXTENSION IF NOT EXISTS dblink WITH SCHEMA kavro_dblink;
EXCEPTION
    WHEN undefined_file OR feature_not_supported OR insufficient_privilege THEN
        RAISE NOTICE 'dblink indisponível: inconsistências pendentes gravadas na transação corrente';
END
$$;
REVOKE ALL ON SCHEMA kavro_dblink FROM PUBLIC;

CREATE SEQUENCE IF NOT EXISTS kavro_fis.sq_inconsistencia_contabilizacao;

CREATE TABLE IF NOT EXISTS kavro_fis.inconsistencia_contabilizacao_dados (
    id_sessao                        bigint        NOT NULL DEFAULT kavro.id_sessao()
                                     CONSTRAINT fk_inconsistencia_contab_sessao REFERENCES kavro.sessao (id_sessao) ON DELETE CASCADE,
    id_inconsistencia_contabilizacao numeric(12)   NOT NULL DEFAULT nextval('kavro_fis.sq_inconsistencia_contabilizacao')
                                     CONSTRAINT pk_inconsistencia_contabilizacao PRIMARY KEY,
    codigo_empresa                   numeric(4),
    data                             timestamp(0),
    chave                            numeric(15),
    especie                          varchar(10),
    documento                        varchar(30),
    descricao_erro                   varchar(4000),
    conta_contabil                   varchar(30),
    valor                            numeric(15,2),
    usuario                          varchar(30)   DEFAULT session_user,
    data_registro                    timestamp(0)  DEFAULT kavro.sysdate()
);
CREATE INDEX IF NOT EXISTS ix_inconsistencia_contab_sessao ON kavro_fis.inconsistencia_contabilizacao_dados (id_sessao);

CREATE OR REPLACE VIEW kavro_fis.inconsistencia_contabilizacao AS
    SELECT id_inconsistencia_contabilizacao, codigo_empresa, data, chave, especie, documento, descricao_erro,
           conta_contabil, valor, usuario, data_registro
      FROM kavro_fis.inconsistencia_contabilizacao_dados
     WHERE id_sessao = kavro.id_sessao();

-- Pending inconsistencies of the online accounting, by backend.
CREATE SEQUENCE IF NOT EXISTS kavro_fis.sq_inconsistencia_contab_pend;
CREATE TABLE IF NOT EXISTS kavro_fis.inconsistencia_contab_pendente (
    id_pendente    bigint        NOT NULL DEFAULT nextval('kavro_fis.sq_inconsistencia_contab_pend')
                   CONSTRAINT pk_inconsistencia_contab_pendente PRIMARY KEY,
    pid            integer       NOT NULL,
    inicio_sessao  timestamptz   NOT NULL,
    codigo_empresa numeric(4),
    data           timestamp(0),
    chave          numeric(15),
    especie        varchar(10),
    documento      varchar(30),
    descricao_erro varchar(4000),
    conta_contabil varchar(30),
    valor          numeric(15,2),
    usuario        varchar(30),
    data_registro  timestamp(0),
    gravada        varchar(1)    DEFAULT 'N' NOT NULL
);
CREATE INDEX IF NOT EXISTS ix_inconsistencia_contab_pend_sessao ON kavro_fis.inconsistencia_contab_pendente (pid, inicio_sessao);
REVOKE ALL ON kavro_fis.inconsistencia_contab_pendente FROM kavro_user;

-- The backend of the calling session: process id and start time.
CREATE OR REPLACE FUNCTION kavro_fis.pkg_contabilizacao_online_backend(OUT pid integer, OUT inicio_sessao timestamptz)
LANGUAGE sql STABLE AS $$
    SELECT a.pid, a.backend_start FROM pg_stat_activity a WHERE a.pid = pg_backend_pid();
$$;

-- Runs a statement on the session's own accounting connection, which commits at once. False when
-- that connection is not available (no dblink, or the server refuses the connection).
CREATE OR REPLACE FUNCTION kavro_fis.pkg_contabilizacao_online_executa_autonoma(p_sql text) RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    c_conexao CONSTANT text := 'kavro_ctb_online';
    v_host text;
    v_conexao text;
    v_tentativa integer;
BEGIN
    IF to_regprocedure('kavro_dblink.dblink_exec(text,text)') IS NULL THEN
        RETURN false;
    END IF;
    FOR v_tentativa IN 1 .. 2 LOOP
        BEGIN
            IF NOT COALESCE(c_conexao = ANY (kavro_dblink.dblink_get_connections()), false) THEN
                v_host := btrim(split_part(current_setting('unix_socket_directories'), ',', 1));
                IF v_host = '' THEN
                    v_host := 'localhost';
                END IF;
                v_conexao := format('host=%s port=%s dbname=%s user=%s application_name=%s',
                                    kavro_fis.pkg_contabilizacao_online_valor_conexao(v_host),
                                    current_setting('port'),
                                    kavro_fis.pkg_contabilizacao_online_valor_conexao(current_database()),
                                    kavro_fis.pkg_contabilizacao_online_valor_conexao(current_user),
                                    c_conexao);
                PERFORM kavro_dblink.dblink_connect(c_conexao, v_conexao);
            END IF;
            PERFORM kavro_dblink.dblink_exec(c_conexao, p_sql, true);
            RETURN true;
        EXCEPTION
            WHEN OTHERS THEN
                -- a connection that the server has closed is opened again once
                BEGIN
                    PERFORM kavro_dblink.dblink_disconnect(c_conexao);
                EXCEPTION
                    WHEN OTHERS THEN NULL;
                END;
                IF v_tentativa = 2 THEN
                    RETURN false;
                END IF;
        END;
    END LOOP;
    RETURN false;
END
$$;

-- A value of a libpq connection string, quoted.
CREATE OR REPLACE FUNCTION kavro_fis.pkg_contabilizacao_online_valor_conexao(p_valor text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT '''' || replace(replace(p_valor, '\', '\\'), '''', '\''') || '''';
$$;

-- Notes one inconsistency of the accounting in progress (kept until zera_inconsistencia).
CREATE OR REPLACE FUNCTION kavro_fis.pkg_contabilizacao_online_registra_inconsistencia(
    p_codigo_empresa numeric,
    p_data           timestamp,
    p_chave          numeric,
    p_especie        varchar,
    p_documento      varchar,
    p_descricao_erro varchar,
    p_conta_contabil varchar DEFAULT NULL,
    p_valor          numeric DEFAULT NULL) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_backend record;
    v_sql text;
BEGIN
    -- dates go as ISO texts: the other connection may read dates in another style
    SELECT * INTO v_backend FROM kavro_fis.pkg_contabilizacao_online_backend();
    v_sql := format('INSERT INTO kavro_fis.inconsistencia_contab_pendente'
                    ' (pid, inicio_sessao, codigo_empresa, data, chave, especie, documento, descricao_erro,'
                    '  conta_contabil, valor, usuario, data_registro)'
                    ' VALUES (%s, %L::timestamptz, %L::numeric, %L::timestamp, %L::numeric, %L, %L, %L, %L, %L::numeric, %L, %L::timestamp)',
                    v_backend.pid,
                    to_char(v_backend.inicio_sessao AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.US') || '+00',
                    p_codigo_empresa, to_char(p_data, 'YYYY-MM-DD HH24:MI:SS'), p_chave, p_especie, p_documento,
                    p_descricao_erro, p_conta_contabil, p_valor, session_user,
                    to_char(kavro.sysdate(), 'YYYY-MM-DD HH24:MI:SS'));
    IF NOT kavro_fis.pkg_contabilizacao_online_executa_autonoma(v_sql) THEN
        EXECUTE v_sql;
    END IF;
END
$$;

-- Ends the accounting in progress with its error: the text carries the mark CTB_ONLINE.
CREATE OR REPLACE FUNCTION kavro_fis.pkg_contabilizacao_online_falha(p_mensagem text) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    RAISE EXCEPTION USING
        MESSAGE = 'CTB_ONLINE: ' || COALESCE(NULLIF(btrim(p_mensagem), ''), 'Contabilização online com inconsistências.'),
        ERRCODE = 'P0001';
END
$$;

-- Records the pending inconsistencies of the session in kavro_fis.inconsistencia_contabilizacao
-- (each once, however often it is called).
CREATE OR REPLACE FUNCTION kavro_fis.pkg_inconsistencia_contabil_grava_inconsistencia() RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_backend record;
BEGIN
    SELECT * INTO v_backend FROM kavro_fis.pkg_contabilizacao_online_backend();
    INSERT INTO kavro_fis.inconsistencia_contabilizacao
           (codigo_empresa, data, chave, especie, documento, descricao_erro, conta_contabil, valor, usuario, data_registro)
    SELECT p.codigo_empresa, p.data, p.chave, p.especie, p.documento, p.descricao_erro, p.conta_contabil, p.valor,
           p.usuario, p.data_registro
      FROM kavro_fis.inconsistencia_contab_pendente p
     WHERE p.pid = v_backend.pid
       AND p.inicio_sessao = v_backend.inicio_sessao
       AND p.gravada = 'N'
     ORDER BY p.id_pendente;
    UPDATE kavro_fis.inconsistencia_contab_pendente p
       SET gravada = 'S'
     WHERE p.pid = v_backend.pid
       AND p.inicio_sessao = v_backend.inicio_sessao
       AND p.gravada = 'N';
END
$$;

-- Forgets the pending inconsistencies of the session (and those of sessions that have ended).
CREATE OR REPLACE FUNCTION kavro_fis.pkg_inconsistencia_contabil_zera_inconsistencia() RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    v_backend record;
BEGIN
    SELECT * INTO v_backend FROM kavro_fis.pkg_contabilizacao_online_backend();
    DELETE FROM kavro_fis.inconsistencia_contab_pendente p
     WHERE (p.pid = v_backend.pid AND p.inicio_sessao = v_backend.inicio_sessao)
        OR NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = p.pid AND a.backend_start = p.inicio_sessao);
END
$$;

GRANT SELECT, INSERT, UPDATE, DELETE ON kavro_fis.inconsistencia_contabilizacao TO kavro_user;
REVOKE ALL ON kavro_fis.inconsistencia_contabilizacao_dados FROM kavro_user;
GRANT USAGE ON SEQUENCE kavro_fis.sq_inconsistencia_contabilizacao TO kavro_user;
REVOKE EXECUTE ON FUNCTION kavro_fis.pkg_contabilizacao_online_executa_autonoma(text) FROM PUBLIC, kavro_user;
GRANT EXECUTE ON FUNCTION
    kavro_fis.pkg_contabilizacao_online_registra_inconsistencia(numeric, timestamp, numeric, varchar, varchar, varchar, varchar, numeric),
    kavro_fis.pkg_contabilizacao_online_falha(text),
    kavro_fis.pkg_inconsistencia_contabil_grava_inconsistencia(),
    kavro_fis.pkg_inconsistencia_contabil_zera_inconsistencia()
    TO kavro_user;
