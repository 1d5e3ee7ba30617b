-- @@aplica.sql ARQUIVO: applies the schema change ARQUIVO (a path under this folder) once. When
-- KAVRO.VERSAO_ESQUEMA does not record it, the file runs and is recorded with its version (the file
-- name without folder and extension) and the SHA-256 that alteracoes.sql lists for it; a file that
-- alteracoes.sql does not list stops the run.
-- Oracle commits each DDL statement by itself: a change that fails stops the run (WHENEVER SQLERROR
-- in kavro-db.sql) before it is recorded, so it stays pending, and the statements of it that ran
-- before the failure stay done. Every change is written to run again over what it already did, so
-- the next run, once the cause is mended, completes it.
DECLARE
    v_conhecida NUMBER;
BEGIN
    SELECT COUNT(*) INTO v_conhecida FROM kavro.versao_esquema_conhecida WHERE arquivo = '&1';
    IF v_conhecida = 0 THEN
        raise_application_error(-20005, '&1 não está em alteracoes.sql: nada dele foi aplicado.');
    END IF;
END;
/
COLUMN roteiro NEW_VALUE roteiro NOPRINT
SELECT CASE WHEN COUNT(*) = 0 THEN '&1' ELSE 'nada.sql' END AS roteiro
  FROM kavro.versao_esquema
 WHERE arquivo = '&1';
PROMPT &1
@@&roteiro
INSERT INTO kavro.versao_esquema (versao, arquivo, tipo, checksum)
SELECT REGEXP_REPLACE(c.arquivo, '^.*/|\.sql$', ''), c.arquivo, 'V', c.checksum
  FROM kavro.versao_esquema_conhecida c
 WHERE c.arquivo = '&1'
   AND NOT EXISTS (SELECT 1 FROM kavro.versao_esquema v WHERE v.arquivo = c.arquivo);
COMMIT;
