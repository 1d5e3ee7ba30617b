-- The server clock: what every statement uses as "now". The session setting
-- kavro.deslocamento_relogio (an interval, for example '3 hours' or '-3 hours') shifts it, so a
-- test can place the server away from the workstation. Like Oracle's SYSDATE it keeps whole seconds
-- and stays the same within one statement.
CREATE OR REPLACE FUNCTION kavro.sysdate() RETURNS timestamp(0)
LANGUAGE sql STABLE AS $$
    SELECT date_trunc('second', statement_timestamp()::timestamp)
           + COALESCE(NULLIF(current_setting('kavro.deslocamento_relogio', true), '')::interval, interval '0');
$$;
