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

CREATE OR REPLACE FUNCTION kavro.sysdate() RETURNS timestamp(0)
LANGUAGE sql STABLE AS $$
    SELECT date_trunc('second', statement_timestamp()::timestamp)
           + CASE WHEN COALESCE(current_setting('kavro.deslocamento_relogio', true), '') = '' THEN interval '0'
                  WHEN (SELECT r.deslocamento_permitido FROM kavro.relogio_servidor r)
                      THEN current_setting('kavro.deslocamento_relogio', true)::interval
                  ELSE interval '0'
             END;
$$;
