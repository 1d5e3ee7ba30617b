-- The sequences the label engine draws box and lot numbers from: the ERP's.
BEGIN
    kavro.kavro_db_exige('006_sequences', sys.odcivarchar2list(
        'KAVRO_PCP.SQ_NUMERO_CAIXA',
        'KAVRO_PCP.SQ_LOTE_ENTRADA',
        'KAVRO_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE',
        'KAVRO_PCP.SQ_PRODUCAO_AUTOMATICA'));
END;
/
