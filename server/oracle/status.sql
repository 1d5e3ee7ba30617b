-- Lists the changes these scripts know, each applied (with date and user) or pending, and the
-- changes the database records that these scripts do not know.
--
--     sqlplus -L DONO@BANCO @status.sql
SET VERIFY OFF
SET FEEDBACK OFF
SET LINESIZE 200
COLUMN situacao FORMAT A12
COLUMN arquivo FORMAT A60
COLUMN aplicada_por FORMAT A30
@@versao_esquema.sql
DEFINE conhecidas = "'contract/030_session_privacy.sql','contract/040_supplier_codes.sql','contract/041_receipt_review.sql','contract/042_reprint_reasons.sql','contract/043_box_records.sql'"
WITH conhecida AS (
    SELECT COLUMN_VALUE AS arquivo FROM TABLE(sys.odcivarchar2list(&conhecidas))
)
SELECT CASE WHEN v.arquivo IS NULL THEN 'pendente'
            WHEN c.arquivo IS NULL THEN 'desconhecida'
            ELSE 'aplicada' END AS situacao,
       COALESCE(c.arquivo, v.arquivo) AS arquivo,
       TO_CHAR(v.aplicada_em, 'DD/MM/YYYY HH24:MI:SS') AS aplicada_em,
       v.aplicada_por
  FROM conhecida c
  FULL JOIN kavro.versao_esquema v ON v.arquivo = c.arquivo
 ORDER BY COALESCE(c.arquivo, v.arquivo);
EXIT
