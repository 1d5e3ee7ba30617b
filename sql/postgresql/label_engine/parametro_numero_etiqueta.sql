select p.*, e.sif, p.imprime_empresa /*PRG #8214*/
  from kavro_pcp.parametro_numero_etiqueta p, kavro_fis.empresa e
 where p.codigo_empresa = e.codigo_empresa
   and e.codigo_empresa = :codigo_empresa
