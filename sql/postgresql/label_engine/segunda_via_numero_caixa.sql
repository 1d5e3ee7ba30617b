SELECT COUNT(*) AS EXISTE
  FROM pg_catalog.pg_attribute A
 WHERE A.attrelid = to_regclass('kavro_pcp.segunda_via')
   AND A.attname = 'numero_caixa'
   AND A.attnum > 0
   AND NOT A.attisdropped
