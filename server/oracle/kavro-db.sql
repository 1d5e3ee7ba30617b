-- Installs and upgrades the Oracle database's part of the library, the way server/kavro-db does for
-- PostgreSQL: the same register (KAVRO.VERSAO_ESQUEMA), the same changes in the same order.
--
--     cd /usr/share/kavro/oracle && sqlplus -L DONO@BANCO @kavro-db.sql
--
-- DONO creates objects in the product's schemas (KAVRO_MAT, KAVRO_PCP, ...), creates roles, grants
-- on those objects to KAVRO_USER, reads ALL_OBJECTS and DBA_ROLE_PRIVS and executes SYS.DBMS_LOCK.
--
-- Each change of contract/ (listed, with its SHA-256, in alteracoes.sql) is applied once, in that
-- order, and recorded. Refused before anything is applied:
--   * a database that records a change these scripts do not know (a newer release upgraded it);
--   * a database where an applied change has another SHA-256 than these scripts' (the file was
--     changed after it was applied: a change to the schema is a new file).
-- One run at a time: a run waits up to &espera seconds for another one's lock (trava.sql), then stops
-- naming it.
--
-- A change that fails: Oracle commits every DDL statement by itself, so what the change did before
-- the statement that failed stays done, and the change is not recorded (it stays pending). The run
-- stops there (exit 1) with Oracle's error; every change is written to run again over what it
-- already did, so IT mends the cause (a missing right, a tablespace full, an object of the ERP
-- missing) and runs kavro-db.sql again, which completes that change and goes on.
--
-- Exit status: 0 done, 1 failure or database refused. status.sql lists what is applied and what
-- is pending (exit 3 while something is).
WHENEVER SQLERROR EXIT FAILURE ROLLBACK
WHENEVER OSERROR EXIT FAILURE ROLLBACK
SET VERIFY OFF
SET FEEDBACK OFF
SET SERVEROUTPUT ON
SET DEFINE ON
DEFINE espera = 60

@@versao_esquema.sql
@@alteracoes.sql
@@trava.sql

DECLARE
    v_desconhecidas VARCHAR2(4000);
    v_alteradas     VARCHAR2(4000);
BEGIN
    SELECT LISTAGG(v.arquivo, ', ') WITHIN GROUP (ORDER BY v.arquivo)
      INTO v_desconhecidas
      FROM kavro.versao_esquema v
     WHERE NOT EXISTS (SELECT 1 FROM kavro.versao_esquema_conhecida c WHERE c.arquivo = v.arquivo);
    IF v_desconhecidas IS NOT NULL THEN
        raise_application_error(-20001, 'O banco é mais novo que estes scripts: registra ' || v_desconhecidas
            || ', que eles não conhecem. Use os scripts da versão que o atualizou; nada foi alterado.');
    END IF;
    SELECT LISTAGG(v.arquivo, ', ') WITHIN GROUP (ORDER BY v.arquivo)
      INTO v_alteradas
      FROM kavro.versao_esquema v
      JOIN kavro.versao_esquema_conhecida c ON c.arquivo = v.arquivo
     WHERE c.checksum <> v.checksum;
    IF v_alteradas IS NOT NULL THEN
        raise_application_error(-20003, v_alteradas || ' mudou depois de aplicado (a soma SHA-256 não é a registrada'
            || ' em KAVRO.VERSAO_ESQUEMA). Use os scripts da versão que o aplicou; uma mudança do esquema é um'
            || ' arquivo novo em contract/. Nada foi alterado.');
    END IF;
END;
/

@@aplica.sql contract/001_schemas.sql
@@aplica.sql contract/002_clock.sql
@@aplica.sql contract/003_session.sql
@@aplica.sql contract/004_company.sql
@@aplica.sql contract/005_layout_exp.sql
@@aplica.sql contract/006_sequences.sql
@@aplica.sql contract/010_supply_check.sql
@@aplica.sql contract/011_supply_check_routines.sql
@@aplica.sql contract/012_company_permission.sql
@@aplica.sql contract/013_error_messages.sql
@@aplica.sql contract/014_accounting_inconsistencies.sql
@@aplica.sql contract/020_label_engine.sql
@@aplica.sql contract/021_material_labels.sql
@@aplica.sql contract/021_production_steps.sql
@@aplica.sql contract/030_session_privacy.sql
@@aplica.sql contract/040_supplier_codes.sql
@@aplica.sql contract/041_receipt_review.sql
@@aplica.sql contract/042_reprint_reasons.sql

PROMPT Banco atualizado.
EXIT SUCCESS
