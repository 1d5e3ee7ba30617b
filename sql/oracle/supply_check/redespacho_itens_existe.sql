select 1 existe
  from kavro_mat.ordem_compra_redespacho ocr
 where ocr.id_ordem_compra_redespacho = :id_ordem_compra_redespacho
