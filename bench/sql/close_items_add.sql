INSERT INTO kavro_mat.item_conferencia_fisica_oc
       (id_item_conferencia_fisica_oc, id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra,
        codigo_material, quantidade_conferida)
SELECT nextval('kavro_mat.sq_item_conferencia_fisica_oc'), c.id_conferencia_fisica_oc, c.ano_ordem_compra,
       c.numero_ordem_compra, 9000000 + g, NULL
  FROM kavro_mat.conferencia_fisica_oc c
 CROSS JOIN generate_series(1, 500) g
 WHERE c.id_conferencia_fisica_oc = CAST($1 AS numeric)
 ORDER BY g
