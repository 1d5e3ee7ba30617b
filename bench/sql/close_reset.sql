WITH itens AS (
    UPDATE kavro_mat.item_conferencia_fisica_oc
       SET quantidade_conferida = NULL
     WHERE id_conferencia_fisica_oc = CAST($1 AS numeric)
    RETURNING 1)
UPDATE kavro_mat.conferencia_fisica_oc
   SET situacao = 'A', usuario_fechamento = NULL, data_fechamento = NULL
 WHERE id_conferencia_fisica_oc = CAST($1 AS numeric)
   AND (SELECT count(*) FROM itens) >= 0
