select kavro_pcp.sq_producao_automatica.nextval id_producao_automatica /*PRG #8214*/
  from dual
