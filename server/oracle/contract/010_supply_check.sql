-- Purchasing and receiving: suppliers, delivery places, materials, purchase orders with their
-- items and deliveries, entry invoices, the physical checks and the redispatch counts: the ERP's.
BEGIN
    kavro.kavro_db_exige('010_supply_check', sys.odcivarchar2list(
        'KAVRO_MAT.FORNECEDOR',
        'KAVRO_MAT.LOCAL_ENTREGA',
        'KAVRO_MAT.UNIDADE_MEDIDA',
        'KAVRO_MAT.MATERIAL',
        'KAVRO_MAT.ORDEM_COMPRA',
        'KAVRO_MAT.ITEM_COMPRA',
        'KAVRO_MAT.NOTA_ENTRADA',
        'KAVRO_MAT.ORDEM_COMPRA_ENTREGUE',
        'KAVRO_MAT.CONFERENCIA_FISICA_OC',
        'KAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC',
        'KAVRO_MAT.ORDEM_COMPRA_REDESPACHO'));
END;
/
