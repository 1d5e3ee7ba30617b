select nextval('kavro_pcp.sq_producao_automatica') id_producao_automatica /*PRG #8214*/
