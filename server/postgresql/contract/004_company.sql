-- Companies and the session's current company (a package variable of the product, kept here as a
-- session setting), and the national-language settings of a session.

CREATE TABLE IF NOT EXISTS kavro_fis.empresa (
    codigo_empresa numeric(4) PRIMARY KEY,
    razao_social   varchar(60) NOT NULL,
    nome_fantasia  varchar(60),
    cnpj           varchar(18)
);

CREATE OR REPLACE FUNCTION kavro.pkg_kavro_set_empresa(p_empresa numeric) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    PERFORM set_config('kavro.empresa', COALESCE(p_empresa::text, ''), false);
END
$$;

CREATE OR REPLACE FUNCTION kavro.pkg_kavro_get_empresa() RETURNS numeric
LANGUAGE sql STABLE AS $$
    SELECT NULLIF(current_setting('kavro.empresa', true), '')::numeric;
$$;

-- Dates written and read as day/month/year, ISO output, and a mark that the settings were made.
CREATE OR REPLACE FUNCTION kavro.set_nls_parameters() RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    PERFORM set_config('datestyle', 'ISO, DMY', false);
    PERFORM set_config('kavro.nls_parameters', 'S', false);
END
$$;

GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kavro_fis TO kavro_user;
