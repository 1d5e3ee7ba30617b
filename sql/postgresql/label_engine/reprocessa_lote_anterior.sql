SELECT kavro_lib.reprocessa_lote_anterior(:id_lote_entrada) /*PRG #8214*/
