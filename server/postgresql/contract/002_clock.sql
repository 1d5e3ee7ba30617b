-- The server clock: what every statement uses as "now". Like Oracle's SYSDATE it keeps whole
-- seconds and stays the same within one statement.
--
-- A test or demo database may place the server away from the workstation: there the session
-- setting kavro.deslocamento_relogio (an interval, for example '3 hours' or '-3 hours') shifts the
-- clock. Only a database whose owner allowed it in kavro.relogio_servidor honours that setting;
-- users of the library may read the table but not change it, so in production no session can move
-- "now" (closing dates, the workstation's clock check).
CREATE TABLE IF NOT EXISTS kavro.relogio_servidor (
    linha                  boolean PRIMARY KEY DEFAULT true CHECK (linha),
    deslocamento_permitido boolean NOT NULL DEFAULT false
);
INSERT INTO kavro.relogio_servidor (linha) VALUES (true) ON CONFLICT DO NOTHING;
REVOKE ALL ON kavro.relogio_servidor FROM PUBLIC, kavro_user;
GRANT SELECT ON kavro.relogio_servidor TO PUBLIC;

-- PL/pgSQL rather than SQL: the body's look-up of the table keeps an SQL function from being inlined,
-- and an SQL function that is not inlined is planned anew at every call, which made "now" cost
-- more than a whole statement; PL/pgSQL keeps its plans for the session.
CREATE OR REPLACE FUNCTION kavro.sysdate() RETURNS timestamp(0)
LANGUAGE plpgsql STABLE AS $$
DECLARE
    deslocamento text := current_setting('kavro.deslocamento_relogio', true);
BEGIN
    IF COALESCE(deslocamento, '') <> '' AND (SELECT r.deslocamento_permitido FROM kavro.relogio_servidor r) THEN
        RETURN date_trunc('second', statement_timestamp()::timestamp) + deslocamento::interval;
    END IF;
    RETURN date_trunc('second', statement_timestamp()::timestamp);
END
$$;
