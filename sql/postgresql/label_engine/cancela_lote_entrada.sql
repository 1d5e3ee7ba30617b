SELECT kavro_lib.cancela_lote_entrada(:id_lote_entrada, :motivo)
