-- The session's tables: the host's connection parameters and the lists handed to procedures. On
-- Oracle the ERP provides them as global temporary tables (030_session_privacy checks that they are).
BEGIN
    kavro.kavro_db_exige('003_session', sys.odcivarchar2list(
        'KAVRO.KAVRO_SESSION',
        'KAVRO.CLAUSULA_IN'));
END;
/
