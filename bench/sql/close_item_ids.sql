SELECT array_agg(i.id_item_conferencia_fisica_oc ORDER BY i.id_item_conferencia_fisica_oc)::text
  FROM kavro_mat.item_conferencia_fisica_oc i
 WHERE i.id_conferencia_fisica_oc = CAST($1 AS numeric)
