-- The procedures that start a physical check and the redispatch count of an order: the ERP's.
BEGIN
    kavro.kavro_db_exige('011_supply_check_routines', sys.odcivarchar2list(
        'KAVRO_MAT.GERA_CONFERENCIA_FISICA_OC',
        'KAVRO_MAT.GERA_ORDEM_COMPRA_REDESPACHO'));
END;
/
