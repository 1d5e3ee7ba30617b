-- What the label engine reads and writes: production lines, box-number parameters, entry lots,
-- shelf positions, the lot current account, second copies, cancelled lots, export layouts' records
-- and fields, the workstations' label printers, slaughter records: the ERP's.
BEGIN
    kavro.kavro_db_exige('020_label_engine', sys.odcivarchar2list(
        'KAVRO_PCP.LINHA_PRODUCAO',
        'KAVRO_PCP.PARAMETRO_NUMERO_ETIQUETA',
        'KAVRO_PCP.LOTE_ENTRADA',
        'KAVRO_PCP.ITEM_PRATELEIRA',
        'KAVRO_PCP.CONTA_CORRENTE_LOTE',
        'KAVRO_PCP.SEGUNDA_VIA',
        'KAVRO_PCP.LOTE_ENTRADA_CANCELADO',
        'KAVRO_PCP.PKG_LOTE_ENTRADA',
        'KAVRO_VEN.LAYOUT_EXP_REGISTRO',
        'KAVRO_VEN.LAYOUT_EXP_CAMPO',
        'KAVRO_PCP.PARAMETRO_BALANCA',
        'KAVRO_PEC.REGISTRO_ABATE'));
END;
/
