SELECT CASE WHEN oc.redespacho = 1 AND oc.situacao_redespacho IS DISTINCT FROM 'A' THEN 'no' ELSE 'yes' END
  FROM kavro_mat.conferencia_fisica_oc c
  JOIN kavro_mat.ordem_compra oc
    ON oc.ano_ordem_compra = c.ano_ordem_compra AND oc.numero_ordem_compra = c.numero_ordem_compra
 WHERE c.id_conferencia_fisica_oc = CAST($1 AS numeric)
