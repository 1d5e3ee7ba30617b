select i.situacao, i.quantidade_produzida /*PRG #8214*/
  from kavro_pcp.item_tabela_pcp i, kavro_ven.produto p
 where i.sequencial_produto = p.sequencial_produto
   and i.id_item_tabela_pcp = :id_item_tabela_pcp
   and p.codigo_produto = :codigo_produto
