-- @@aplica.sql ARQUIVO CHECKSUM: applies the schema change ARQUIVO (a path under this folder) once.
-- When kavro.versao_esquema does not record it, the file runs and is recorded with its version (the
-- file name without folder and extension) and CHECKSUM (its SHA-256, as listed in kavro-db.sql).
-- Oracle commits each DDL statement by itself: a change that fails stops the run (WHENEVER
-- SQLERROR in kavro-db.sql) before it is recorded, so it stays pending; a change whose DDL may have
-- run in part is written so that it can run again.
COLUMN roteiro NEW_VALUE roteiro NOPRINT
SELECT CASE WHEN COUNT(*) = 0 THEN '&1' ELSE 'nada.sql' END AS roteiro
  FROM kavro.versao_esquema
 WHERE arquivo = '&1';
PROMPT aplicando &1
@@&roteiro
INSERT INTO kavro.versao_esquema (versao, arquivo, tipo, checksum)
SELECT REGEXP_REPLACE('&1', '^.*/|\.sql$', ''), '&1', 'V', '&2'
  FROM dual
 WHERE NOT EXISTS (SELECT 1 FROM kavro.versao_esquema WHERE arquivo = '&1');
COMMIT;
