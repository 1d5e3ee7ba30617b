update kavro_pcp.lote_entrada /*PRG #8214*/
   set segunda_via = 1
 where numero_caixa = :numero_caixa
