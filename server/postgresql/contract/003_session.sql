-- Session-private tables. kavro.kavro_session (connection parameters that the host leaves for the
-- library) and kavro.clausula_in (lists handed to procedures and queries) are views over tables
-- keyed by a session id: one database session never sees another's rows. The id is drawn once per
-- session from a sequence and kept in a session setting (a process id would be reused by the server).

CREATE SEQUENCE IF NOT EXISTS kavro.sq_sessao;
-- a session id is also the second key of the session's advisory lock (an integer)
ALTER SEQUENCE kavro.sq_sessao MAXVALUE 2147483647 NO CYCLE;

CREATE TABLE IF NOT EXISTS kavro.sessao (
    id_sessao     bigint PRIMARY KEY,
    pid           integer NOT NULL,
    inicio_sessao timestamptz NOT NULL
);
REVOKE ALL ON kavro.sessao FROM kavro_user;

-- A live session holds, from its registration to its end, a session-level advisory lock whose
-- keys are this number and its id. pg_locks shows every session's locks to every role, which
-- pg_stat_activity does not: a routine owner without superuser sees other users' sessions there
-- without their start time, and so would take them all for ended.
CREATE OR REPLACE FUNCTION kavro.chave_trava_sessao() RETURNS integer
LANGUAGE sql IMMUTABLE AS $$ SELECT 1262573138 $$;

-- Forgets the rows of sessions that have ended: those whose lock nobody holds.
CREATE OR REPLACE FUNCTION kavro.limpa_sessoes_encerradas() RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, kavro AS $$
BEGIN
    DELETE FROM kavro.sessao s
     WHERE NOT EXISTS (SELECT 1
                         FROM pg_locks l
                        WHERE l.locktype = 'advisory'
                          AND l.database = (SELECT d.oid FROM pg_database d WHERE d.datname = current_database())
                          AND l.classid = kavro.chave_trava_sessao()::oid
                          AND l.objid = s.id_sessao::oid
                          AND l.objsubid = 2
                          AND l.granted);
    DELETE FROM kavro.kavro_session_dados d WHERE NOT EXISTS (SELECT 1 FROM kavro.sessao s WHERE s.id_sessao = d.id_sessao);
    DELETE FROM kavro.clausula_in_dados d WHERE NOT EXISTS (SELECT 1 FROM kavro.sessao s WHERE s.id_sessao = d.id_sessao);
END
$$;

-- Draws the calling session's id, takes its lock and records it; then forgets ended sessions.
DROP FUNCTION IF EXISTS kavro.registra_sessao(bigint);
CREATE OR REPLACE FUNCTION kavro.registra_sessao() RETURNS bigint
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, kavro AS $$
DECLARE
    v_id bigint;
BEGIN
    LOOP
        v_id := nextval('kavro.sq_sessao');
        -- an id whose lock somebody else holds (another use of advisory locks) is skipped
        EXIT WHEN pg_try_advisory_lock(kavro.chave_trava_sessao(), v_id::integer);
    END LOOP;
    INSERT INTO kavro.sessao (id_sessao, pid, inicio_sessao) VALUES (v_id, pg_backend_pid(), clock_timestamp());
    PERFORM kavro.limpa_sessoes_encerradas();
    RETURN v_id;
END
$$;

-- The id of the calling session (drawn on first use).
CREATE OR REPLACE FUNCTION kavro.id_sessao() RETURNS bigint
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v text := current_setting('kavro.id_sessao', true);
BEGIN
    IF v IS NULL OR v = '' THEN
        v := kavro.registra_sessao()::text;
        PERFORM set_config('kavro.id_sessao', v, false);
    END IF;
    RETURN v::bigint;
END
$$;

CREATE TABLE IF NOT EXISTS kavro.kavro_session_dados (
    id_sessao bigint NOT NULL DEFAULT kavro.id_sessao(),
    name      varchar(200) NOT NULL,
    c_value   varchar(4000),
    n_value   numeric
);
CREATE INDEX IF NOT EXISTS kavro_session_dados_ix ON kavro.kavro_session_dados (id_sessao, name);

CREATE OR REPLACE VIEW kavro.kavro_session AS
    SELECT name, c_value, n_value FROM kavro.kavro_session_dados WHERE id_sessao = kavro.id_sessao();

CREATE TABLE IF NOT EXISTS kavro.clausula_in_dados (
    id_sessao bigint NOT NULL DEFAULT kavro.id_sessao(),
    chave     numeric NOT NULL,
    numero    numeric,
    data      timestamp(0),
    caracter  varchar(4000),
    CONSTRAINT clausula_in_um_elemento CHECK (num_nonnulls(numero, data, caracter) = 1)
);
CREATE INDEX IF NOT EXISTS clausula_in_dados_ix ON kavro.clausula_in_dados (id_sessao, chave);

CREATE OR REPLACE VIEW kavro.clausula_in AS
    SELECT chave, numero, data, caracter FROM kavro.clausula_in_dados WHERE id_sessao = kavro.id_sessao();

GRANT SELECT, INSERT, UPDATE, DELETE ON kavro.kavro_session, kavro.clausula_in,
    kavro.kavro_session_dados, kavro.clausula_in_dados TO kavro_user;
GRANT USAGE ON SEQUENCE kavro.sq_sessao TO kavro_user;
