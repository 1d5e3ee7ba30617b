SELECT CASE WHEN pg_try_advisory_lock(4242, CAST($1 AS integer)) THEN 'yes' ELSE 'no' END
