-- Which companies a user may work with: the ERP's function.
BEGIN
    kavro.kavro_db_exige('012_company_permission', sys.odcivarchar2list(
        'KAVRO.PERMISSAO_EMPRESA'));
END;
/
