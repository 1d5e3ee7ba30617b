UPDATE kavro_mat.item_conferencia_fisica_oc i
   SET quantidade_conferida = v.quantidade
  FROM unnest(CAST($1 AS numeric[]), CAST($2 AS numeric[])) v(id, quantidade)
 WHERE i.id_item_conferencia_fisica_oc = v.id
