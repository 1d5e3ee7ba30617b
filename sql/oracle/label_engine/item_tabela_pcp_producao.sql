select COUNT(1) quantidade, SUM(l.peso) peso, i.situacao, /*PRG #8214*/
       i.quantidade_produzir + ((i.quantidade_produzir * nvl(i.tolerancia,0))/100) quantidade_produzir
  from kavro_ven.produto p, kavro_pcp.lote_entrada l, kavro_pcp.item_tabela_pcp i
 where l.id_tabela_pcp = i.id_tabela_pcp
   and p.sequencial_produto = l.sequencial_produto
   and p.sequencial_produto = i.sequencial_produto
   and l.id_tabela_pcp = :id_tabela_pcp
   and p.codigo_produto = :codigo_produto
   and l.id_item_tabela_pcp = :id_item_tabela_pcp
   and i.id_item_tabela_pcp = :id_item_tabela_pcp
 group by i.situacao, i.quantidade_produzir, i.tolerancia
