-- Installs and upgrades the Oracle database's part of the library, the way server/kavro-db does for
-- PostgreSQL: the same register (kavro.versao_esquema), the same names and the same order.
--
--     sqlplus -L DONO@BANCO @kavro-db.sql      (from this folder; DONO may create objects in KAVRO)
--
-- Each change of contract/ is applied once, in the order of the names, and recorded. A database that
-- records a change these scripts do not know (it was upgraded by a newer release) is refused before
-- anything is applied. status.sql lists what is applied and what is pending.
--
-- Adding a change: put the file in contract/ under the name its PostgreSQL counterpart has, add one
-- @@aplica.sql line below (in name order, with the file's SHA-256) and its name to the list
-- "conhecidas"; the test of the database installer holds this file to the folder.
WHENEVER SQLERROR EXIT FAILURE ROLLBACK
WHENEVER OSERROR EXIT FAILURE ROLLBACK
SET VERIFY OFF
SET FEEDBACK OFF
SET SERVEROUTPUT ON

DEFINE conhecidas = "'contract/030_session_privacy.sql','contract/040_supplier_codes.sql','contract/041_receipt_review.sql','contract/042_reprint_reasons.sql','contract/043_box_records.sql'"

@@versao_esquema.sql

DECLARE
    v_desconhecidas VARCHAR2(4000);
BEGIN
    SELECT LISTAGG(arquivo, ', ') WITHIN GROUP (ORDER BY arquivo)
      INTO v_desconhecidas
      FROM kavro.versao_esquema
     WHERE arquivo NOT IN (&conhecidas);
    IF v_desconhecidas IS NOT NULL THEN
        raise_application_error(-20001, 'O banco é mais novo que estes scripts: registra ' || v_desconhecidas
            || ', que eles não conhecem. Use os scripts da versão que o atualizou; nada foi alterado.');
    END IF;
END;
/

@@aplica.sql contract/030_session_privacy.sql 09fb69a5fdb11d0366a14279ddd42dcf1f3d73a8545b0a86185fe5a2bc219efb
@@aplica.sql contract/040_supplier_codes.sql 8ee2ed6f26fb665fbd5581c682edf0007603733a5b2a54ec1c448b1b2566fbca
@@aplica.sql contract/041_receipt_review.sql 2b658d7f4266fd3fb544466749851b59992ca59ed3a3adfaea6b20886ed252c1
@@aplica.sql contract/042_reprint_reasons.sql 89e179016b970c005e876c059266e0ff8161bc9e4f6acfaa908f28e8d8633ef2
@@aplica.sql contract/043_box_records.sql 9051018bfc3e28aa548dab473bc5dfec4037be9beae877ef834f75a5eee5a3bd

PROMPT Banco atualizado.
EXIT SUCCESS
