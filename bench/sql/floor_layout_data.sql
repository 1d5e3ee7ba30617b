SELECT CAST($1 AS varchar(20)) AS CODIGO, coalesce(m.nome, ' ') AS NOME,
       coalesce(m.codigo_unidade_medida, ' ') AS UNIDADE, CAST($2 AS numeric) AS QUANTIDADE,
       concat('(2)', CAST($1 AS varchar(20)), '(Q)', CAST($2 AS numeric)) AS codigo_barras
  FROM kavro.dual
  LEFT JOIN kavro_mat.material m ON CAST(m.codigo_material AS varchar(20)) = CAST($1 AS varchar(20))
