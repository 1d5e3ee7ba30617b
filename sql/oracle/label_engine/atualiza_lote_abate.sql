begin
  update kavro_pcp.lote_entrada_lote_abate /*prg #8214*/
     set quantidade_peca = quantidade_peca + :quantidade_peca
   where id_lote_entrada = :id_lote_entrada
     and id_lote_abate = :id_lote_abate;
  if sql%notfound then
    insert into kavro_pcp.lote_entrada_lote_abate
      (quantidade_peca, id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate)
    values
      (:quantidade_peca, :id_lote_entrada_lote_abate, :id_lote_entrada, :id_lote_abate);
  end if;
end;
