UPDATE kavro_mat.conferencia_fisica_oc
   SET situacao = 'A', numero_nota_entrada = 4242, serie = '1',
       sequencial_nota_entrada = (SELECT min(n.sequencial_nota_entrada) FROM kavro_mat.nota_entrada n),
       usuario_fechamento = NULL, data_fechamento = NULL
 WHERE id_conferencia_fisica_oc = CAST($1 AS numeric)
