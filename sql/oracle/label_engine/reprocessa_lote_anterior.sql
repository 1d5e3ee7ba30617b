declare
  cursor c_etiqueta is
    select l.id_lote_entrada, l.sequencial_produto, /*PRG #8214*/
           nvl(l.codigo_almoxarifado,m.codigo_almoxarifado) codigo_almoxarifado,
           l.numero_caixa, l.data_producao, l.peso, l.tipo_movimento, l.especie_movimento
      from kavro_mat.material m, kavro_ven.produto p, kavro_pcp.lote_entrada l
     where l.sequencial_produto = p.sequencial_produto
       and p.codigo_material = m.codigo_material
       and l.id_lote_entrada = :id_lote_entrada;
  v_etiqueta c_etiqueta%rowtype;
begin
  open c_etiqueta;
  fetch c_etiqueta into v_etiqueta;
  if c_etiqueta%found then
    update KAVRO_PCP.LOTE_ENTRADA
       set REPROCESSAMENTO = 1,
           CANCELADO = 1
     where ID_LOTE_ENTRADA = :id_lote_entrada;
    kavro_pcp.pkg_conta_corrente_lote.incluir(v_etiqueta.id_lote_entrada, null, null, null, null, null,
                                              v_etiqueta.sequencial_produto, v_etiqueta.codigo_almoxarifado,
                                              v_etiqueta.numero_caixa, v_etiqueta.Data_Producao, v_etiqueta.Peso,
                                              v_etiqueta.id_lote_entrada, v_etiqueta.Tipo_Movimento,
                                              v_etiqueta.especie_movimento, null, 'S', 0);
  end if;
  close c_etiqueta;
end;
