begin
  begin
    kavro_pcp.pkg_lote_entrada.v_cancelando_impressao := 1;
    kavro_pcp.pkg_lote_entrada.v_motivo_nao_impressao := :motivo;
    delete from kavro_pcp.lote_entrada_lote_abate where id_lote_entrada = :id_lote_entrada;
    delete from kavro_pcp.producao_automatica where id_lote_entrada = :id_lote_entrada;
    update KAVRO_PCP.ETIQUETA_INTERNA set ID_LOTE_ENTRADA = null where ID_LOTE_ENTRADA = :id_lote_entrada;
    delete from kavro_pcp.lote_entrada where id_lote_entrada = :id_lote_entrada;
    kavro_pcp.pkg_lote_entrada.v_cancelando_impressao := 0;
  exception
    when others then
      kavro_pcp.pkg_lote_entrada.v_cancelando_impressao := 0;
      raise;
  end;
end;
