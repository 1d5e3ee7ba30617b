-- A session's rows are its own. In the Oracle database the session-private tables are global
-- temporary tables whose rows live as long as the session (ON COMMIT PRESERVE ROWS): each session
-- sees only what it wrote, and nothing is left for a later session. This change makes sure of it
-- and refuses a database where a login could read another session's host parameters (a password
-- among them) or key lists.
DECLARE
    v_duracao all_tables.duration%TYPE;
BEGIN
    FOR t IN (SELECT 'KAVRO_SESSION' AS nome FROM dual UNION ALL SELECT 'CLAUSULA_IN' FROM dual) LOOP
        BEGIN
            SELECT duration INTO v_duracao
              FROM all_tables
             WHERE owner = 'KAVRO' AND table_name = t.nome AND temporary = 'Y';
        EXCEPTION
            WHEN NO_DATA_FOUND THEN
                v_duracao := NULL;
        END;
        IF v_duracao IS NULL OR v_duracao <> 'SYS$SESSION' THEN
            raise_application_error(-20002, 'KAVRO.' || t.nome || ' deve ser uma tabela temporária global'
                || ' (ON COMMIT PRESERVE ROWS): numa tabela comum uma sessão vê as linhas das outras.');
        END IF;
    END LOOP;
END;
/
