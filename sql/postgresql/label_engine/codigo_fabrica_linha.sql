select lp.codigo_fabrica /*PRG #8214*/
  from kavro_pcp.linha_producao lp
 where lp.id_linha_producao = :id_linha_producao
