DELETE FROM kavro_mat.item_conferencia_fisica_oc WHERE id_conferencia_fisica_oc = CAST($1 AS numeric)
