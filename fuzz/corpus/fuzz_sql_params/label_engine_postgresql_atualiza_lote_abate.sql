SELECT kavro_lib.atualiza_lote_abate(:quantidade_peca, :id_lote_entrada_lote_abate, :id_lote_entrada, /*prg #8214*/
                                     :id_lote_abate)
