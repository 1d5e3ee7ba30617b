select RESOLUCAO_IMPRESSORA_ZEBRA
  from kavro_pcp.parametro_balanca
 where codigo_empresa = :codigo_empresa
   and estacao = :estacao
