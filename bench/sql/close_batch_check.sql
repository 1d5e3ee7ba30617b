UPDATE kavro_mat.conferencia_fisica_oc
   SET situacao = 'F', usuario_fechamento = session_user, data_fechamento = CAST(kavro.sysdate() AS date)
 WHERE id_conferencia_fisica_oc = CAST($1 AS numeric)
   AND situacao = 'A'
