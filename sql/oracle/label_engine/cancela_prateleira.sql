update kavro_pcp.item_prateleira /*PRG #8214*/
   set id_lote_entrada = null
 where id_lote_entrada = :id_lote_entrada
