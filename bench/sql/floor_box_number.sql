SELECT nextval('kavro_pcp.sq_numero_caixa')
