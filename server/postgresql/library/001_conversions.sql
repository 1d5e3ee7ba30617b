-- Helpers the library needs on PostgreSQL (schema kavro_lib).
CREATE SCHEMA IF NOT EXISTS kavro_lib;
GRANT USAGE ON SCHEMA kavro_lib TO kavro_user;

-- A number in the library's text form (decimal comma or point) as a number.
CREATE OR REPLACE FUNCTION kavro_lib.texto_para_numero(p_texto text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN p_texto IS NULL OR btrim(p_texto) = '' THEN NULL
                WHEN position('.' IN p_texto) > 0 THEN btrim(p_texto)::numeric
                ELSE replace(btrim(p_texto), ',', '.')::numeric END;
$$;

-- A date in the library's text form ("dd/mm/yyyy", optionally followed by "hh:nn[:ss]") as a date-time.
CREATE OR REPLACE FUNCTION kavro_lib.texto_para_data(p_texto text) RETURNS timestamp(0)
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN p_texto IS NULL OR btrim(p_texto) = '' THEN NULL
                WHEN btrim(p_texto) ~ '\s' THEN to_timestamp(btrim(p_texto), 'DD/MM/YYYY HH24:MI:SS')::timestamp(0)
                ELSE to_date(btrim(p_texto), 'DD/MM/YYYY')::timestamp(0) END;
$$;

GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA kavro_lib TO kavro_user;
