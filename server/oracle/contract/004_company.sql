-- Companies, the session's current company (a package variable of the ERP) and the session's
-- language settings: the ERP's.
BEGIN
    kavro.kavro_db_exige('004_company', sys.odcivarchar2list(
        'KAVRO_FIS.EMPRESA',
        'KAVRO.PKG_KAVRO',
        'KAVRO.SET_NLS_PARAMETERS'));
END;
/
