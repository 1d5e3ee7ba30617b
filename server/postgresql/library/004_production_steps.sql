-- The blocks of the production steps of a label, one round trip each.

-- A reprocessed box retires the entry lot it replaces and posts that lot's exit to the lot current
-- account; a lot that does not exist (or whose product has no material) is left alone.
CREATE OR REPLACE FUNCTION kavro_lib.reprocessa_lote_anterior(p_id_lote_entrada numeric) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    c_etiqueta CURSOR FOR
        SELECT l.id_lote_entrada, l.sequencial_produto,
               COALESCE(l.codigo_almoxarifado, m.codigo_almoxarifado) AS codigo_almoxarifado,
               l.numero_caixa, l.data_producao, l.peso, l.tipo_movimento, l.especie_movimento
          FROM kavro_mat.material m, kavro_ven.produto p, kavro_pcp.lote_entrada l
         WHERE l.sequencial_produto = p.sequencial_produto
           AND p.codigo_material = m.codigo_material
           AND l.id_lote_entrada = p_id_lote_entrada;
    v_etiqueta record;
BEGIN
    OPEN c_etiqueta;
    FETCH c_etiqueta INTO v_etiqueta;
    IF FOUND THEN
        UPDATE kavro_pcp.lote_entrada
           SET reprocessamento = 1,
               cancelado = 1
         WHERE id_lote_entrada = p_id_lote_entrada;
        PERFORM kavro_pcp.pkg_conta_corrente_lote_incluir(
            v_etiqueta.id_lote_entrada, NULL, NULL, NULL, NULL, NULL, v_etiqueta.sequencial_produto,
            v_etiqueta.codigo_almoxarifado, v_etiqueta.numero_caixa, v_etiqueta.data_producao, v_etiqueta.peso,
            v_etiqueta.id_lote_entrada, v_etiqueta.tipo_movimento, v_etiqueta.especie_movimento, NULL, 'S', 0);
    END IF;
    CLOSE c_etiqueta;
END
$$;

-- Adds the pieces of a box to its link with a slaughter lot, or creates the link.
CREATE OR REPLACE FUNCTION kavro_lib.atualiza_lote_abate(p_quantidade_peca numeric,
                                                         p_id_lote_entrada_lote_abate numeric,
                                                         p_id_lote_entrada numeric,
                                                         p_id_lote_abate numeric) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    UPDATE kavro_pcp.lote_entrada_lote_abate
       SET quantidade_peca = quantidade_peca + p_quantidade_peca
     WHERE id_lote_entrada = p_id_lote_entrada
       AND id_lote_abate = p_id_lote_abate;
    IF NOT FOUND THEN
        INSERT INTO kavro_pcp.lote_entrada_lote_abate (quantidade_peca, id_lote_entrada_lote_abate,
                                                       id_lote_entrada, id_lote_abate)
        VALUES (p_quantidade_peca, p_id_lote_entrada_lote_abate, p_id_lote_entrada, p_id_lote_abate);
    END IF;
END
$$;

-- Places a box on a shelf of its product ('P') or on a loose shelf ('A'): while no shelf of the
-- kind has its last position taken, the next order after the highest one taken, on the first shelf
-- (by aisle, then shelf number) that has it free; afterwards the lowest free position of the first
-- shelf that has one. The shelves of the kind stay locked until the statement ends, so that two
-- workstations placing boxes at the same moment take turns and never choose the same position; a
-- position is only ever taken while it is free.
CREATE OR REPLACE FUNCTION kavro_lib.atualiza_prateleira(p_tipo_prateleira text, p_sequencial_produto numeric,
                                                         p_numero_caixa text) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    c_cheia_produto CURSOR (c_sequencial_produto numeric) FOR
        SELECT i.id_item_prateleira
          FROM kavro_pcp.item_prateleira i
         WHERE i.id_item_prateleira IN (SELECT max(it.id_item_prateleira)
                                          FROM kavro_pcp.item_prateleira it, kavro_pcp.prateleira pa
                                         WHERE it.id_prateleira = pa.id_prateleira
                                           AND pa.sequencial_produto = c_sequencial_produto
                                         GROUP BY pa.numero_prateleira)
           AND i.id_lote_entrada IS NOT NULL;
    c_cheia_avulsa CURSOR FOR
        SELECT i.id_item_prateleira
          FROM kavro_pcp.item_prateleira i
         WHERE i.id_item_prateleira IN (SELECT max(it.id_item_prateleira)
                                          FROM kavro_pcp.item_prateleira it, kavro_pcp.prateleira pa
                                         WHERE it.id_prateleira = pa.id_prateleira
                                           AND pa.sequencial_produto IS NULL
                                         GROUP BY pa.numero_prateleira)
           AND i.id_lote_entrada IS NOT NULL;
    c_min_produto CURSOR (c_sequencial_produto numeric) FOR
        SELECT it.id_item_prateleira
          FROM kavro_pcp.item_prateleira it, kavro_pcp.prateleira pr,
               (SELECT pa.numero_prateleira, COALESCE(min(i.ordem), 0) AS ordem
                  FROM kavro_pcp.item_prateleira i, kavro_pcp.prateleira pa
                 WHERE i.id_prateleira = pa.id_prateleira
                   AND pa.sequencial_produto = c_sequencial_produto
                   AND i.id_lote_entrada IS NULL
                 GROUP BY pa.numero_prateleira) m
         WHERE it.id_prateleira = pr.id_prateleira
           AND pr.sequencial_produto = c_sequencial_produto
           AND pr.numero_prateleira = m.numero_prateleira
           AND it.ordem = m.ordem
           AND it.id_lote_entrada IS NULL
         ORDER BY pr.corredor, pr.numero_prateleira;
    c_min_avulsa CURSOR FOR
        SELECT it.id_item_prateleira
          FROM kavro_pcp.item_prateleira it, kavro_pcp.prateleira pr,
               (SELECT pa.numero_prateleira, COALESCE(min(i.ordem), 0) AS ordem
                  FROM kavro_pcp.item_prateleira i, kavro_pcp.prateleira pa
                 WHERE i.id_prateleira = pa.id_prateleira
                   AND pa.sequencial_produto IS NULL
                   AND i.id_lote_entrada IS NULL
                 GROUP BY pa.numero_prateleira) m
         WHERE it.id_prateleira = pr.id_prateleira
           AND pr.sequencial_produto IS NULL
           AND pr.numero_prateleira = m.numero_prateleira
           AND it.ordem = m.ordem
           AND it.id_lote_entrada IS NULL
         ORDER BY pr.corredor, pr.numero_prateleira;
    c_max_produto CURSOR (c_sequencial_produto numeric) FOR
        SELECT it.id_item_prateleira
          FROM kavro_pcp.item_prateleira it, kavro_pcp.prateleira pr,
               (SELECT COALESCE(max(i.ordem), 0) + 1 AS ordem
                  FROM kavro_pcp.item_prateleira i, kavro_pcp.prateleira pa
                 WHERE i.id_prateleira = pa.id_prateleira
                   AND pa.sequencial_produto = c_sequencial_produto
                   AND i.id_lote_entrada IS NOT NULL) m
         WHERE it.id_prateleira = pr.id_prateleira
           AND pr.sequencial_produto = c_sequencial_produto
           AND it.ordem = m.ordem
           AND it.id_lote_entrada IS NULL
         ORDER BY pr.corredor, pr.numero_prateleira;
    c_max_avulsa CURSOR FOR
        SELECT it.id_item_prateleira
          FROM kavro_pcp.item_prateleira it, kavro_pcp.prateleira pr,
               (SELECT COALESCE(max(i.ordem), 0) + 1 AS ordem
                  FROM kavro_pcp.item_prateleira i, kavro_pcp.prateleira pa
                 WHERE i.id_prateleira = pa.id_prateleira
                   AND pa.sequencial_produto IS NULL
                   AND i.id_lote_entrada IS NOT NULL) m
         WHERE it.id_prateleira = pr.id_prateleira
           AND pr.sequencial_produto IS NULL
           AND it.ordem = m.ordem
           AND it.id_lote_entrada IS NULL;
    v_id_item_prateleira numeric;
    v_achou boolean := false;
    v_cheia boolean;
BEGIN
    IF p_tipo_prateleira = 'P' THEN
        PERFORM 1 FROM kavro_pcp.prateleira pa
         WHERE pa.sequencial_produto = p_sequencial_produto
         ORDER BY pa.id_prateleira
           FOR UPDATE;
        OPEN c_cheia_produto(p_sequencial_produto);
        FETCH c_cheia_produto INTO v_id_item_prateleira;
        v_cheia := FOUND;
        CLOSE c_cheia_produto;
        IF v_cheia THEN
            OPEN c_min_produto(p_sequencial_produto);
            FETCH c_min_produto INTO v_id_item_prateleira;
            v_achou := FOUND;
            CLOSE c_min_produto;
        ELSE
            OPEN c_max_produto(p_sequencial_produto);
            FETCH c_max_produto INTO v_id_item_prateleira;
            v_achou := FOUND;
            CLOSE c_max_produto;
        END IF;
    ELSIF p_tipo_prateleira = 'A' THEN
        PERFORM 1 FROM kavro_pcp.prateleira pa
         WHERE pa.sequencial_produto IS NULL
         ORDER BY pa.id_prateleira
           FOR UPDATE;
        OPEN c_cheia_avulsa;
        FETCH c_cheia_avulsa INTO v_id_item_prateleira;
        v_cheia := FOUND;
        CLOSE c_cheia_avulsa;
        IF v_cheia THEN
            OPEN c_min_avulsa;
            FETCH c_min_avulsa INTO v_id_item_prateleira;
            v_achou := FOUND;
            CLOSE c_min_avulsa;
        ELSE
            OPEN c_max_avulsa;
            FETCH c_max_avulsa INTO v_id_item_prateleira;
            v_achou := FOUND;
            CLOSE c_max_avulsa;
        END IF;
    END IF;
    IF v_achou THEN
        UPDATE kavro_pcp.item_prateleira
           SET id_lote_entrada = (SELECT l.id_lote_entrada
                                    FROM kavro_pcp.lote_entrada l
                                   WHERE l.numero_caixa = p_numero_caixa)
         WHERE id_item_prateleira = v_id_item_prateleira
           AND id_lote_entrada IS NULL;
    END IF;
END
$$;

GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA kavro_lib TO kavro_user;
