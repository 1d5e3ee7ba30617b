SELECT count(*) FROM kavro_pcp.lote_entrada WHERE id_lote_entrada > CAST($1 AS numeric)
