with gravados as (
update kavro_mat.ordem_compra_redespacho ocr
   set quantidade_conferida = v.quantidade_conferida
  from unnest(cast(:id_ordem_compra_redespacho as numeric[]),
              cast(:quantidade_conferida as numeric[]),
              cast(:old_quantidade_conferida as numeric[]))
       with ordinality as v(id_ordem_compra_redespacho, quantidade_conferida, quantidade_lida, posicao)
 where ocr.id_ordem_compra_redespacho = v.id_ordem_compra_redespacho
   and ocr.quantidade_conferida is not distinct from v.quantidade_lida
   -- the items of the order shown, while it stands in the situation shown: the order is looked up
   -- once for the whole statement
   and (ocr.ano_ordem_compra, ocr.numero_ordem_compra) =
       (select oc.ano_ordem_compra, oc.numero_ordem_compra
          from kavro_mat.ordem_compra oc
         where oc.ano_ordem_compra = cast(:ano_ordem_compra as numeric)
           and oc.numero_ordem_compra = cast(:numero_ordem_compra as numeric)
           and coalesce(nullif(oc.situacao_redespacho,''),'P') = :situacao_exibida)
returning v.posicao)
-- the items not written: changed or removed by another user since they were read
select n.posicao
  from generate_series(1, cardinality(cast(:id_ordem_compra_redespacho as numeric[]))) as n(posicao)
 where n.posicao not in (select g.posicao from gravados g)
