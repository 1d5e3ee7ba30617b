begin
  update KAVRO_PCP.LOTE_ENTRADA
     set REPROCESSAMENTO = 0,
         CANCELADO = 0
   where ID_LOTE_ENTRADA = :id_lote_entrada
     and REPROCESSAMENTO = 1;
  if sql%rowcount > 0 then
    delete from kavro_pcp.conta_corrente_lote cc
     where cc.id_conta_corrente_lote = (select max(cc2.id_conta_corrente_lote)
                                          from kavro_pcp.conta_corrente_lote cc2
                                         where cc2.id_lote_entrada = :id_lote_entrada
                                           and cc2.data_criacao between trunc(SYSDATE) and (trunc(SYSDATE) + 0.99999));
  end if;
end;
