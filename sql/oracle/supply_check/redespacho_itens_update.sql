update kavro_mat.ordem_compra_redespacho
   set quantidade_conferida = :quantidade_conferida
 where id_ordem_compra_redespacho = :id_ordem_compra_redespacho
