update kavro_mat.ordem_compra_redespacho
   set quantidade_conferida = cast(:quantidade_conferida as numeric)
 where id_ordem_compra_redespacho = :id_ordem_compra_redespacho
