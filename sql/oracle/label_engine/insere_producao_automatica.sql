insert into kavro_pcp.producao_automatica /*PRG #8214*/
  (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao, data_criacao,
   usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp, origem_automatica)
values
  (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta, :id_lote_entrada, :data_producao, sysdate,
   user, :string_plc, :mensagem_erro, :id_tabela_pcp, :origem_automatica)
