-- Lists the changes these scripts know (alteracoes.sql), each applied (with date and user), pending
-- or changed since it was applied, and the changes the database records that these scripts do not
-- know.
--
--     cd /usr/share/kavro/oracle && sqlplus -L -S DONO@BANCO @status.sql
--
-- Exit status: 0 nothing pending; 3 changes are pending; 1 an applied change was changed or is
-- unknown to these scripts (kavro-db.sql refuses such a database), or the status could not be read.
WHENEVER SQLERROR EXIT FAILURE
WHENEVER OSERROR EXIT FAILURE
SET VERIFY OFF
SET FEEDBACK OFF
SET LINESIZE 200
SET PAGESIZE 1000
COLUMN situacao FORMAT A12
COLUMN arquivo FORMAT A50
COLUMN aplicada_em FORMAT A19
COLUMN aplicada_por FORMAT A30
@@versao_esquema.sql
@@alteracoes.sql
SELECT CASE WHEN v.arquivo IS NULL THEN 'pendente'
            WHEN c.arquivo IS NULL THEN 'desconhecida'
            WHEN c.checksum <> v.checksum THEN 'alterada'
            ELSE 'aplicada' END AS situacao,
       COALESCE(c.arquivo, v.arquivo) AS arquivo,
       TO_CHAR(v.aplicada_em, 'DD/MM/YYYY HH24:MI:SS') AS aplicada_em,
       v.aplicada_por
  FROM kavro.versao_esquema_conhecida c
  FULL JOIN kavro.versao_esquema v ON v.arquivo = c.arquivo
 ORDER BY NVL(c.ordem, 999999), COALESCE(c.arquivo, v.arquivo);
COLUMN codigo NEW_VALUE codigo NOPRINT
SET HEADING OFF
SELECT CASE WHEN r.desconhecidas + r.alteradas > 0 THEN 1 WHEN r.pendentes > 0 THEN 3 ELSE 0 END AS codigo,
       r.pendentes || ' pendente(s)'
       || CASE WHEN r.alteradas > 0 THEN ', ' || r.alteradas || ' alterada(s) depois de aplicada(s)' END
       || CASE WHEN r.desconhecidas > 0 THEN ', ' || r.desconhecidas || ' desconhecida(s) destes scripts' END
       || '.' AS resumo
  FROM (SELECT (SELECT COUNT(*) FROM kavro.versao_esquema_conhecida c
                 WHERE NOT EXISTS (SELECT 1 FROM kavro.versao_esquema v WHERE v.arquivo = c.arquivo)) AS pendentes,
               (SELECT COUNT(*) FROM kavro.versao_esquema v
                  JOIN kavro.versao_esquema_conhecida c ON c.arquivo = v.arquivo
                 WHERE c.checksum <> v.checksum) AS alteradas,
               (SELECT COUNT(*) FROM kavro.versao_esquema v
                 WHERE NOT EXISTS (SELECT 1 FROM kavro.versao_esquema_conhecida c WHERE c.arquivo = v.arquivo)) AS desconhecidas
          FROM dual) r;
EXIT &codigo
