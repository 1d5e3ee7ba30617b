-- Which companies a database user may work with.
--
-- kavro.usuario_empresa holds one row per user (or group role) and company. The login of the
-- session (session_user, which SET ROLE does not change) may work with a company when
--   * the company exists, and
--   * the login is a superuser, or a row names the login itself (compared without regard to case,
--     since Oracle spells user names in capitals), or a row names a role the login is a member of
--     (for example kavro_user: one row then opens the company to every user of the library).
-- Only the database owner maintains the rows; the library's users may read them.

CREATE TABLE IF NOT EXISTS kavro.usuario_empresa (
    usuario        varchar(30) NOT NULL,
    codigo_empresa numeric(4)  NOT NULL
                   CONSTRAINT fk_usuario_empresa_empresa REFERENCES kavro_fis.empresa (codigo_empresa) ON DELETE CASCADE,
    CONSTRAINT pk_usuario_empresa PRIMARY KEY (usuario, codigo_empresa)
);
CREATE INDEX IF NOT EXISTS ix_usuario_empresa_empresa ON kavro.usuario_empresa (codigo_empresa);

-- 1 when the session's login may work with the company, else 0.
CREATE OR REPLACE FUNCTION kavro.permissao_empresa(codigo numeric) RETURNS numeric
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, kavro AS $$
    SELECT CASE
             WHEN NOT EXISTS (SELECT 1 FROM kavro_fis.empresa e WHERE e.codigo_empresa = $1) THEN 0
             WHEN EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = session_user AND r.rolsuper) THEN 1
             WHEN EXISTS (SELECT 1
                            FROM kavro.usuario_empresa ue
                           WHERE ue.codigo_empresa = $1
                             AND upper(ue.usuario) = upper(session_user)) THEN 1
             WHEN EXISTS (SELECT 1
                            FROM kavro.usuario_empresa ue
                            JOIN pg_roles r ON r.rolname = ue.usuario OR r.rolname = lower(ue.usuario)
                           WHERE ue.codigo_empresa = $1
                             AND pg_has_role(session_user, r.oid, 'MEMBER')) THEN 1
             ELSE 0
           END::numeric;
$$;

REVOKE INSERT, UPDATE, DELETE ON kavro.usuario_empresa FROM kavro_user;
GRANT SELECT ON kavro.usuario_empresa TO kavro_user;
GRANT EXECUTE ON FUNCTION kavro.permissao_empresa(numeric) TO kavro_user;
