-- One kavro-db.sql at a time. The run takes the user lock KAVRO_DB (DBMS_LOCK) and keeps it until
-- it ends, across the commits of its DDL; a second run waits &espera seconds for it and then stops,
-- naming the session that holds it (when the installing user may read V$LOCK and V$SESSION).
-- The installing user needs EXECUTE on SYS.DBMS_LOCK.
DECLARE
    v_trava  VARCHAR2(128);
    v_status INTEGER;
    v_quem   VARCHAR2(4000);
BEGIN
    sys.dbms_lock.allocate_unique('KAVRO_DB', v_trava);
    v_status := sys.dbms_lock.request(v_trava, sys.dbms_lock.x_mode, &espera, FALSE);
    IF v_status NOT IN (0, 4) THEN
        BEGIN
            EXECUTE IMMEDIATE q'[
                SELECT LISTAGG('usuário ' || s.username || ', programa ' || s.program || ', máquina ' || s.machine
                               || ', sessão ' || s.sid || ',' || s.serial#, '; ') WITHIN GROUP (ORDER BY s.sid)
                  FROM v$lock l
                  JOIN v$session s ON s.sid = l.sid
                 WHERE l.type = 'UL'
                   AND l.lmode = 6
                   AND l.id1 = (SELECT a.lockid FROM sys.dbms_lock_allocated a WHERE a.name = 'KAVRO_DB')]'
              INTO v_quem;
        EXCEPTION
            WHEN OTHERS THEN
                v_quem := 'sem permissão para ler V$LOCK e V$SESSION';
        END;
        raise_application_error(-20004, 'Outra sessão segura a trava do kavro-db.sql há mais de &espera s ('
            || NVL(v_quem, 'sessão não identificada') || '): espere que ela termine ou encerre-a. Nada foi alterado.');
    END IF;
END;
/
