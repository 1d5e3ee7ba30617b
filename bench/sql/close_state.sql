SELECT c.situacao || ':' || count(i.quantidade_conferida) || ':' || COALESCE(sum(i.quantidade_conferida), 0)
  FROM kavro_mat.conferencia_fisica_oc c
  LEFT JOIN kavro_mat.item_conferencia_fisica_oc i ON i.id_conferencia_fisica_oc = c.id_conferencia_fisica_oc
 WHERE c.id_conferencia_fisica_oc = CAST($1 AS numeric)
 GROUP BY c.situacao
