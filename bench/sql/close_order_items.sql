INSERT INTO kavro_mat.item_compra
       (ano_ordem_compra, numero_ordem_compra, sequencial_item, codigo_material, quantidade, quantidade_recebida)
SELECT c.ano_ordem_compra, c.numero_ordem_compra, 1000 + g, 9000000 + g, 1 + (g - 1) % 17, 0
  FROM kavro_mat.conferencia_fisica_oc c
 CROSS JOIN generate_series(1, 500) g
 WHERE c.id_conferencia_fisica_oc = CAST($1 AS numeric)
    ON CONFLICT ON CONSTRAINT pk_item_compra DO UPDATE
   SET codigo_material = EXCLUDED.codigo_material, quantidade = EXCLUDED.quantidade,
       quantidade_recebida = EXCLUDED.quantidade_recebida
