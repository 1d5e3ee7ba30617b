select NVL(dias_futuros_estoque,0) dias_futuros_estoque /*PRG #8214*/
  from kavro_ven.produto pr, kavro_mat.almoxarifado a, kavro_mat.parametro_materiais p
 where p.codigo_empresa = a.codigo_empresa
   and a.codigo_almoxarifado = pr.codigo_almoxarifado
   and pr.codigo_produto = :codigo_produto
