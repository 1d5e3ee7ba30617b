SELECT COALESCE(max(id_lote_entrada), 0) FROM kavro_pcp.lote_entrada
