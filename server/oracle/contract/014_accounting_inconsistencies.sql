-- The inconsistencies of the online accounting, each session's own, and the package that records
-- and resets them: the ERP's.
BEGIN
    kavro.kavro_db_exige('014_accounting_inconsistencies', sys.odcivarchar2list(
        'KAVRO_FIS.PKG_INCONSISTENCIA_CONTABIL',
        'KAVRO_FIS.INCONSISTENCIA_CONTABILIZACAO'));
END;
/
