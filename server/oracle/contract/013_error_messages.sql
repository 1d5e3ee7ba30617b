-- The user's message for a database error: the ERP's package.
BEGIN
    kavro.kavro_db_exige('013_error_messages', sys.odcivarchar2list(
        'KAVRO.PKG_ERRO'));
END;
/
