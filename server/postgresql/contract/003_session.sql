-- Session-private tables. kavro.kavro_session (connection parameters that the host leaves for the
-- library) and kavro.clausula_in (lists handed to procedures and queries) are views over tables
-- keyed by a session id: one database session never sees another's rows. The id is drawn once per
-- session from a sequence and kept in a session setting (a process id would be reused by the server).

CREATE SEQUENCE IF NOT EXISTS kavro.sq_sessao;

CREATE TABLE IF NOT EXISTS kavro.sessao (
    id_sessao     bigint PRIMARY KEY,
    pid           integer NOT NULL,
    inicio_sessao timestamptz NOT NULL
);

-- Forgets the rows of sessions that have ended.
CREATE OR REPLACE FUNCTION kavro.limpa_sessoes_encerradas() RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, kavro AS $$
BEGIN
    DELETE FROM kavro.sessao s
     WHERE NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = s.pid AND a.backend_start = s.inicio_sessao);
    DELETE FROM kavro.kavro_session_dados d WHERE NOT EXISTS (SELECT 1 FROM kavro.sessao s WHERE s.id_sessao = d.id_sessao);
    DELETE FROM kavro.clausula_in_dados d WHERE NOT EXISTS (SELECT 1 FROM kavro.sessao s WHERE s.id_sessao = d.id_sessao);
END
$$;

CREATE OR REPLACE FUNCTION kavro.registra_sessao(p_id bigint) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, kavro AS $$
BEGIN
    INSERT INTO kavro.sessao (id_sessao, pid, inicio_sessao)
    SELECT p_id, pg_backend_pid(), a.backend_start FROM pg_stat_activity a WHERE a.pid = pg_backend_pid();
    PERFORM kavro.limpa_sessoes_encerradas();
END
$$;

-- The id of the calling session (drawn on first use).
CREATE OR REPLACE FUNCTION kavro.id_sessao() RETURNS bigint
LANGUAGE plpgsql STABLE AS $$
DECLARE
    v text := current_setting('kavro.id_sessao', true);
BEGIN
    IF v IS NULL OR v = '' THEN
        v := nextval('kavro.sq_sessao')::text;
        PERFORM set_config('kavro.id_sessao', v, false);
        PERFORM kavro.registra_sessao(v::bigint);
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
