-- One round trip for the reset of the online-accounting inconsistencies: the server's reset, then
-- every row of the inconsistency table deleted.
CREATE OR REPLACE FUNCTION kavro_lib.zera_inconsistencia_contabil() RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    PERFORM kavro_fis.pkg_inconsistencia_contabil_zera_inconsistencia();
    DELETE FROM kavro_fis.inconsistencia_contabilizacao;
END
$$;
GRANT EXECUTE ON FUNCTION kavro_lib.zera_inconsistencia_contabil() TO kavro_user;
