-- Qt's OCI driver binds no lists: these rows are written one by one through redespacho_itens_update.
update kavro_mat.ordem_compra_redespacho ocr
   set quantidade_conferida = :quantidade_conferida
 where ocr.id_ordem_compra_redespacho = :id_ordem_compra_redespacho
   and (ocr.quantidade_conferida = :old_quantidade_conferida
        or (ocr.quantidade_conferida is null and :old_quantidade_conferida is null))
   and (ocr.ano_ordem_compra, ocr.numero_ordem_compra) =
       (select oc.ano_ordem_compra, oc.numero_ordem_compra
          from kavro_mat.ordem_compra oc
         where oc.ano_ordem_compra = :ano_ordem_compra
           and oc.numero_ordem_compra = :numero_ordem_compra
           and nvl(oc.situacao_redespacho,'P') = :situacao_exibida)
