SELECT CASE WHEN pg_has_role(session_user, 'kavro_excesso_recebimento', 'MEMBER') THEN 1 ELSE 0 END PERMITIDO
  FROM kavro.dual
