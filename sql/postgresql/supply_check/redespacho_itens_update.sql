update kavro_mat.ordem_compra_redespacho ocr
   set quantidade_conferida = cast(:quantidade_conferida as numeric)
 where ocr.id_ordem_compra_redespacho = :id_ordem_compra_redespacho
   and ocr.quantidade_conferida is not distinct from cast(:old_quantidade_conferida as numeric)
   and exists (select 1
                 from kavro_mat.ordem_compra oc
                where oc.ano_ordem_compra = ocr.ano_ordem_compra
                  and oc.numero_ordem_compra = ocr.numero_ordem_compra
                  and coalesce(nullif(oc.situacao_redespacho,''),'P') = :situacao_exibida)
