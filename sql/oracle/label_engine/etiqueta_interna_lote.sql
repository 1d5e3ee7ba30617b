begin
  update KAVRO_PCP.ETIQUETA_INTERNA /*PRG #8214*/
     set ID_LOTE_ENTRADA = :id_lote_entrada
   where ID_ETIQUETA_INTERNA = :ID_ETIQUETA_INTERNA;
end;
