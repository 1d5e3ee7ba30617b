SELECT (SELECT COALESCE(sum(s.calls), 0)
          FROM pg_stat_statements s
         WHERE s.dbid = (SELECT d.oid FROM pg_database d WHERE d.datname = current_database())),
       txid_current()
