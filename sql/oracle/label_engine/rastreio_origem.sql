select i.id_recepcao_item_rastreado, /*PRG #8214*/
       r.id_recepcao_produto id_ordemRecebimento,
       r.data_recepcao,
       pr.codigo_produto "Produto",
       substr(pr.descricao, 1, 40) "Descrição",
       i.sif "SIF",
       nvl(i.tipo , r.tipo_certificado ) "Tipo Doc",
       nvl(i.documento ,r.certificado_sanitario) "Documento",
       i.data_producao "Data Produção",
       i.data_validade "Data Validade",
       i.lote "Lote",
       pr.codigo_unidade_medida,
       sum(case when l.id_item_recepcao_produto is not null then l.peso else 0 end) Recepcionado,
       sum(case when l.id_item_recepcao_produto is null and l.id_tabela_pcp is not null
                 and l.id_item_lote_devolucao is null then l.peso else 0 end) Produzido,
       sum(case when l.id_item_recepcao_produto is not null then l.peso else 0 end) -
       sum(case when l.id_item_recepcao_produto is null and l.id_tabela_pcp is not null
                 and l.id_item_lote_devolucao is null then l.peso else 0 end) "Saldo"
  from kavro_pcp.recepcao_item_rastreado i, kavro_ven.recepcao_produto r, kavro_ven.produto pr,
       kavro_pcp.lote_entrada l
 where r.id_recepcao_produto = i.id_recepcao_produto
   and pr.sequencial_produto = i.sequencial_produto
   and l.id_rastreio_origem = i.id_recepcao_item_rastreado
   and nvl(i.ignorar_recepcao,0) = 0
   and i.id_recepcao_item_rastreado = :id_recepcao_item_rastreado
 group by i.id_recepcao_item_rastreado, pr.codigo_produto, pr.descricao, pr.codigo_unidade_medida, i.sif, i.tipo,
          r.tipo_certificado, i.documento, r.certificado_sanitario, i.data_producao, i.data_validade, i.lote,
          r.id_recepcao_produto, r.data_recepcao
