-- A session's rows are its own, by whatever route another login tries to reach them.
--
-- The session-private tables (kavro.kavro_session, kavro.clausula_in,
-- kavro_fis.inconsistencia_contabilizacao) are views over tables keyed by the session id. Until
-- now the id lived in a session setting, which any login can set to another session's id; and the
-- library's role could read and write the tables under the views directly. Now:
--   * the id is drawn once per session, on first use, by routines that run with their owner's
--     rights, and kept in a temporary table of the session that belongs to that owner: the session
--     can neither write it nor replace it with one of its own, and it ends with the session, so no
--     later session (not even one that reuses the process id) inherits it. The session's process id
--     with its start time would do as well, but pg_stat_activity shows a backend's start time only
--     to roles that share its login's rights: not to a routine owner without superuser, nor to a
--     session that has switched to kavro_user.
--   * the tables are reachable only through the views, which show a session its own rows, and
--     through the session routines; kavro_user holds no right on them. The views are security
--     barriers: a condition a login adds to its query (a cast that fails, a function that reports
--     what it sees) never sees another session's rows.
--   * the routines that run with their owner's rights look up no relation in the calling session's
--     temporary schema (a temporary view named pg_locks or pg_roles would otherwise stand for the
--     catalog's).

-- The id of the calling session, drawn on first use.
CREATE OR REPLACE FUNCTION kavro.id_sessao() RETURNS bigint
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, kavro, pg_temp AS $$
DECLARE
    v_tabela regclass := to_regclass('pg_temp.kavro_sessao_propria');
    v_id bigint;
BEGIN
    IF v_tabela IS NULL THEN
        RETURN kavro.registra_sessao();
    END IF;
    IF (SELECT c.relowner FROM pg_catalog.pg_class c WHERE c.oid = v_tabela)
       IS DISTINCT FROM (SELECT r.oid FROM pg_catalog.pg_roles r WHERE r.rolname = current_user) THEN
        RAISE EXCEPTION 'A tabela temporária kavro_sessao_propria desta sessão não foi criada pelo servidor.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    SELECT t.id_sessao INTO v_id FROM pg_temp.kavro_sessao_propria t;
    IF v_id IS NULL THEN
        RETURN kavro.registra_sessao();
    END IF;
    RETURN v_id;
END
$$;

-- Draws the calling session's id, takes its lock, records it and keeps it in the session's own
-- temporary table; then forgets ended sessions.
CREATE OR REPLACE FUNCTION kavro.registra_sessao() RETURNS bigint
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, kavro, pg_temp AS $$
DECLARE
    v_id bigint;
BEGIN
    LOOP
        v_id := nextval('kavro.sq_sessao');
        -- an id whose lock somebody else holds (another use of advisory locks) is skipped
        EXIT WHEN pg_catalog.pg_try_advisory_lock(kavro.chave_trava_sessao(), v_id::integer);
    END LOOP;
    INSERT INTO kavro.sessao (id_sessao, pid, inicio_sessao) VALUES (v_id, pg_backend_pid(), clock_timestamp());
    IF to_regclass('pg_temp.kavro_sessao_propria') IS NULL THEN
        CREATE TEMPORARY TABLE kavro_sessao_propria (id_sessao bigint NOT NULL);
    END IF;
    DELETE FROM pg_temp.kavro_sessao_propria;
    INSERT INTO pg_temp.kavro_sessao_propria (id_sessao) VALUES (v_id);
    PERFORM kavro.limpa_sessoes_encerradas();
    RETURN v_id;
END
$$;

-- The id is asked once per statement (a sub-select), so a view's rows come from one id and an
-- index on it serves the look-up.
CREATE OR REPLACE VIEW kavro.kavro_session WITH (security_barrier) AS
    SELECT name, c_value, n_value FROM kavro.kavro_session_dados WHERE id_sessao = (SELECT kavro.id_sessao());

CREATE OR REPLACE VIEW kavro.clausula_in WITH (security_barrier) AS
    SELECT chave, numero, data, caracter FROM kavro.clausula_in_dados WHERE id_sessao = (SELECT kavro.id_sessao());

CREATE OR REPLACE VIEW kavro_fis.inconsistencia_contabilizacao WITH (security_barrier) AS
    SELECT id_inconsistencia_contabilizacao, codigo_empresa, data, chave, especie, documento, descricao_erro,
           conta_contabil, valor, usuario, data_registro
      FROM kavro_fis.inconsistencia_contabilizacao_dados
     WHERE id_sessao = (SELECT kavro.id_sessao());

REVOKE ALL ON kavro.kavro_session_dados, kavro.clausula_in_dados, kavro_fis.inconsistencia_contabilizacao_dados,
    kavro.sessao FROM PUBLIC, kavro_user;
REVOKE ALL ON SEQUENCE kavro.sq_sessao FROM PUBLIC, kavro_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON kavro.kavro_session, kavro.clausula_in TO kavro_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON kavro_fis.inconsistencia_contabilizacao TO kavro_user;

-- Only the session routines draw ids and forget sessions.
REVOKE EXECUTE ON FUNCTION kavro.registra_sessao(), kavro.limpa_sessoes_encerradas() FROM PUBLIC, kavro_user;
GRANT EXECUTE ON FUNCTION kavro.id_sessao() TO kavro_user;

-- The other routines that run with their owner's rights: the temporary schema last.
ALTER FUNCTION kavro.limpa_sessoes_encerradas() SET search_path = pg_catalog, kavro, pg_temp;
ALTER FUNCTION kavro.permissao_empresa(numeric) SET search_path = pg_catalog, kavro, pg_temp;
ALTER FUNCTION kavro.pkg_erro_mensagem_erro(text) SET search_path = pg_catalog, kavro, pg_temp;
ALTER FUNCTION kavro_fis.pkg_contabilizacao_online_executa_autonoma(text) SET search_path = pg_catalog, pg_temp;
ALTER FUNCTION kavro_fis.pkg_contabilizacao_online_registra_inconsistencia(
    numeric, timestamp, numeric, varchar, varchar, varchar, varchar, numeric) SET search_path = pg_catalog, pg_temp;
ALTER FUNCTION kavro_fis.pkg_inconsistencia_contabil_grava_inconsistencia() SET search_path = pg_catalog, pg_temp;
ALTER FUNCTION kavro_fis.pkg_inconsistencia_contabil_zera_inconsistencia() SET search_path = pg_catalog, pg_temp;
