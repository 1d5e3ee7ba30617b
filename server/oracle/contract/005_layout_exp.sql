-- Label and export layouts and the record of their use: the ERP's.
BEGIN
    kavro.kavro_db_exige('005_layout_exp', sys.odcivarchar2list(
        'KAVRO_VEN.LAYOUT_EXP',
        'KAVRO_VEN.PKG_LAYOUT_EXP'));
END;
/
