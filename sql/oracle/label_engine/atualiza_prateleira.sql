declare
  cursor c_trava_produto(p_sequencial_produto number) is
    select pa.id_prateleira /*PRG #8214*/
      from kavro_pcp.prateleira pa
     where pa.sequencial_produto = p_sequencial_produto
     order by pa.id_prateleira
       for update;
  cursor c_trava_avulsa is
    select pa.id_prateleira /*PRG #8214*/
      from kavro_pcp.prateleira pa
     where pa.sequencial_produto is null
     order by pa.id_prateleira
       for update;
  cursor c_cheia_produto(p_sequencial_produto number) is
    select i.id_item_prateleira /*PRG #8214*/
      from kavro_pcp.item_prateleira i
     where i.id_item_prateleira in (select max(it.id_item_prateleira)
                                      from kavro_pcp.item_prateleira it, kavro_pcp.prateleira pa
                                     where it.id_prateleira = pa.id_prateleira
                                       and pa.sequencial_produto = p_sequencial_produto
                                     group by pa.numero_prateleira)
       and i.id_lote_entrada is not null;
  cursor c_cheia_avulsa is
    select i.id_item_prateleira /*PRG #8214*/
      from kavro_pcp.item_prateleira i
     where i.id_item_prateleira in (select max(it.id_item_prateleira)
                                      from kavro_pcp.item_prateleira it, kavro_pcp.prateleira pa
                                     where it.id_prateleira = pa.id_prateleira
                                       and pa.sequencial_produto is null
                                     group by pa.numero_prateleira)
       and i.id_lote_entrada is not null;
  cursor c_min_produto(p_sequencial_produto number) is
    select it.id_item_prateleira /*PRG #8214*/
      from kavro_pcp.item_prateleira it, kavro_pcp.prateleira pr,
           (select pa.numero_prateleira, nvl(MIN(i.ordem),0) ordem
              from kavro_pcp.item_prateleira i, kavro_pcp.prateleira pa
             where i.id_prateleira = pa.id_prateleira
               and pa.sequencial_produto = p_sequencial_produto
               and i.id_lote_entrada is null
             group by pa.numero_prateleira) m
     where it.id_prateleira = pr.id_prateleira
       and pr.sequencial_produto = p_sequencial_produto
       and pr.numero_prateleira = m.numero_prateleira
       and it.ordem = m.ordem
       and it.id_lote_entrada is null
     order by pr.corredor,pr.numero_prateleira;
  cursor c_min_avulsa is
    select it.id_item_prateleira /*PRG #8214*/
      from kavro_pcp.item_prateleira it, kavro_pcp.prateleira pr,
           (select pa.numero_prateleira, nvl(MIN(i.ordem),0) ordem
              from kavro_pcp.item_prateleira i, kavro_pcp.prateleira pa
             where i.id_prateleira = pa.id_prateleira
               and pa.sequencial_produto is null
               and i.id_lote_entrada is null
             group by pa.numero_prateleira) m
     where it.id_prateleira = pr.id_prateleira
       and pr.sequencial_produto is null
       and pr.numero_prateleira = m.numero_prateleira
       and it.ordem = m.ordem
       and it.id_lote_entrada is null
     order by pr.corredor,pr.numero_prateleira;
  cursor c_max_produto(p_sequencial_produto number) is
    select it.id_item_prateleira /*PRG #8214*/
      from kavro_pcp.item_prateleira it, kavro_pcp.prateleira pr,
           (select nvl(MAX(i.ordem),0)+ 1 ordem
              from kavro_pcp.item_prateleira i, kavro_pcp.prateleira pa
             where i.id_prateleira = pa.id_prateleira
               and pa.sequencial_produto = p_sequencial_produto
               and i.id_lote_entrada is not null) m
     where it.id_prateleira = pr.id_prateleira
       and pr.sequencial_produto = p_sequencial_produto
       and it.ordem = m.ordem
       and it.id_lote_entrada is null
     order by pr.corredor,pr.numero_prateleira;
  cursor c_max_avulsa is
    select it.id_item_prateleira /*PRG #8214*/
      from kavro_pcp.item_prateleira it, kavro_pcp.prateleira pr,
           (select nvl(MAX(i.ordem),0)+ 1 ordem
              from kavro_pcp.item_prateleira i, kavro_pcp.prateleira pa
             where i.id_prateleira = pa.id_prateleira
               and pa.sequencial_produto is null
               and i.id_lote_entrada is not null) m
     where it.id_prateleira = pr.id_prateleira
       and pr.sequencial_produto is null
       and it.ordem = m.ordem
       and it.id_lote_entrada is null;
  v_id_item_prateleira kavro_pcp.item_prateleira.id_item_prateleira%type;
  v_achou boolean := false;
  v_cheia boolean;
begin
  if :tipo_prateleira = 'P' then
    open c_trava_produto(:sequencial_produto);
    close c_trava_produto;
    open c_cheia_produto(:sequencial_produto);
    fetch c_cheia_produto into v_id_item_prateleira;
    v_cheia := c_cheia_produto%found;
    close c_cheia_produto;
    if v_cheia then
      open c_min_produto(:sequencial_produto);
      fetch c_min_produto into v_id_item_prateleira;
      v_achou := c_min_produto%found;
      close c_min_produto;
    else
      open c_max_produto(:sequencial_produto);
      fetch c_max_produto into v_id_item_prateleira;
      v_achou := c_max_produto%found;
      close c_max_produto;
    end if;
  elsif :tipo_prateleira = 'A' then
    open c_trava_avulsa;
    close c_trava_avulsa;
    open c_cheia_avulsa;
    fetch c_cheia_avulsa into v_id_item_prateleira;
    v_cheia := c_cheia_avulsa%found;
    close c_cheia_avulsa;
    if v_cheia then
      open c_min_avulsa;
      fetch c_min_avulsa into v_id_item_prateleira;
      v_achou := c_min_avulsa%found;
      close c_min_avulsa;
    else
      open c_max_avulsa;
      fetch c_max_avulsa into v_id_item_prateleira;
      v_achou := c_max_avulsa%found;
      close c_max_avulsa;
    end if;
  end if;
  if v_achou then
    update kavro_pcp.item_prateleira
       set id_lote_entrada = (select l.id_lote_entrada
                                from kavro_pcp.lote_entrada l
                               where l.numero_caixa = :numero_caixa)
     where id_item_prateleira = v_id_item_prateleira
       and id_lote_entrada is null;
  end if;
  commit;
end;
