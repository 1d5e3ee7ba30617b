insert into kavro_pcp.lote_entrada /*PRG #8214*/
  (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento, especie_movimento,
   id_parametro_lote, data_validade, quantidade, tipo_embalagem, tara_total, reimpressao, producao,
   reprocessamento, tara_embalagem, tara_caixa, id_tabela_pcp, id_idioma, id_item_tabela_pcp, data_impressa,
   data_abate, id_lote_anterior, data_congelamento, sexo, codigo_sif, id_local_producao, id_linha_producao,
   id_ordem_venda, id_pallet, nome_terminal, peso_padrao_real, ID_PROCESSO, AGRUPARPROCESSO,
   UTILIZA_PROCESSO_PRODUCAO, QTDE_VARA, ID_RECIPIENTE_INDUSTRIAL, TARA_TOTAL_VARA, PESO_RECIPIENTE,
   ID_RECEPCAO_ORIGEM, ID_RASTREIO_ORIGEM)
values
  (:id_lote_entrada, :numero_caixa, date_trunc('day', :data_producao), :sequencial_produto, :peso, :tipo_movimento,
   :especie_movimento, :id_parametro_lote, date_trunc('day', :data_validade), :quantidade, :tipo_embalagem, :tara_total,
   :reimpressao, :producao, :reprocessamento, :tara_embalagem, :tara_caixa, :id_tabela_pcp, CAST(:id_idioma AS numeric),
   :id_item_tabela_pcp, date_trunc('day', :data_impressa), :data_abate, :id_lote_anterior, :data_congelamento, :sexo,
   :codigo_sif, :id_local_producao, :id_linha_producao, :id_ordem_venda, :id_pallet, :nome_terminal,
   :peso_padrao_real, :ID_PROCESSO, :AGRUPARPROCESSO, :UTILIZA_PROCESSO_PRODUCAO, :QTDE_VARA,
   :ID_RECIPIENTE_INDUSTRIAL, :TARA_TOTAL_VARA, :PESO_RECIPIENTE, :ID_RECEPCAO_ORIGEM, :ID_RASTREIO_ORIGEM)
