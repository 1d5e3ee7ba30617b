-- The product's schemas. On Oracle the ERP owns them (and the role KAVRO_USER, whose rights the
-- library's own connections use): nothing is created here; a database without them is refused.
DECLARE
    v_faltam VARCHAR2(4000);
BEGIN
    SELECT LISTAGG(n.COLUMN_VALUE, ', ') WITHIN GROUP (ORDER BY n.COLUMN_VALUE)
      INTO v_faltam
      FROM TABLE(sys.odcivarchar2list('KAVRO', 'KAVRO_FIS', 'KAVRO_MAT', 'KAVRO_VEN', 'KAVRO_PCP', 'KAVRO_PEC')) n
     WHERE NOT EXISTS (SELECT 1 FROM all_users u WHERE u.username = n.COLUMN_VALUE);
    IF v_faltam IS NOT NULL THEN
        raise_application_error(-20010, 'O banco não tem os esquemas ' || v_faltam
            || ' do ERP: instale o ERP antes da biblioteca.');
    END IF;
END;
/
