-- Schemas of the product database and the role whose privileges the library's own connections use.
-- Every migration of this folder can run again on an existing database.

CREATE SCHEMA IF NOT EXISTS kavro;
CREATE SCHEMA IF NOT EXISTS kavro_fis;
CREATE SCHEMA IF NOT EXISTS kavro_mat;
CREATE SCHEMA IF NOT EXISTS kavro_ven;
CREATE SCHEMA IF NOT EXISTS kavro_pcp;
CREATE SCHEMA IF NOT EXISTS kavro_pec;

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kavro_user') THEN
        CREATE ROLE kavro_user NOLOGIN;
    END IF;
END
$$;

GRANT USAGE ON SCHEMA kavro, kavro_fis, kavro_mat, kavro_ven, kavro_pcp, kavro_pec TO kavro_user;
ALTER DEFAULT PRIVILEGES IN SCHEMA kavro, kavro_fis, kavro_mat, kavro_ven, kavro_pcp, kavro_pec
    GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO kavro_user;
ALTER DEFAULT PRIVILEGES IN SCHEMA kavro, kavro_fis, kavro_mat, kavro_ven, kavro_pcp, kavro_pec
    GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO kavro_user;
ALTER DEFAULT PRIVILEGES IN SCHEMA kavro, kavro_fis, kavro_mat, kavro_ven, kavro_pcp, kavro_pec
    GRANT EXECUTE ON FUNCTIONS TO kavro_user;

-- Oracle's one-row table, for statements that select from it.
CREATE OR REPLACE VIEW kavro.dual AS SELECT 'X'::varchar(1) AS dummy;
