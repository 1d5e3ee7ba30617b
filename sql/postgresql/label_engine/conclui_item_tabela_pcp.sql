update kavro_pcp.item_tabela_pcp /*PRG #8214*/
   set situacao = 'C'
 where id_item_tabela_pcp = :id_item_tabela_pcp
   and sequencial_produto = :sequencial_produto
