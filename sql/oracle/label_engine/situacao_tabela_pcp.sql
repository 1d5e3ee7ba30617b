select substr(kavro_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(:id_tabela_pcp),1,30) situacao /*PRG #8214*/
  from dual
