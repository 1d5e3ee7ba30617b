SELECT kavro_lib.atualiza_prateleira(:tipo_prateleira, :sequencial_produto, :numero_caixa) /*PRG #8214*/
