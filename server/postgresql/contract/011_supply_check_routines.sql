-- Server procedures of the physical check.

-- Starts a new physical check of a purchase order: one check in situation 'A' stamped with the
-- session user and the server clock, with one item per material of the order's items (a material on
-- several lines of the order is counted once), nothing counted yet.
-- An order has at most one check that is not concluded ('C'): while it has one, nothing is made and
-- the caller goes on with that check. The order's row is locked first, so two clerks starting the
-- same order at the same moment are served one after the other and the second finds the first's check.
CREATE OR REPLACE PROCEDURE kavro_mat.gera_conferencia_fisica_oc(p_ano_ordem_compra numeric, p_numero_ordem_compra numeric)
LANGUAGE plpgsql AS $$
DECLARE
    v_id numeric;
BEGIN
    PERFORM 1
       FROM kavro_mat.ordem_compra oc
      WHERE oc.ano_ordem_compra = p_ano_ordem_compra
        AND oc.numero_ordem_compra = p_numero_ordem_compra
        FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Ordem de Compra %/% não encontrada.', p_ano_ordem_compra, p_numero_ordem_compra;
    END IF;

    PERFORM 1
       FROM kavro_mat.conferencia_fisica_oc c
      WHERE c.ano_ordem_compra = p_ano_ordem_compra
        AND c.numero_ordem_compra = p_numero_ordem_compra
        AND COALESCE(NULLIF(c.situacao, ''), 'A') <> 'C';
    IF FOUND THEN
        RETURN;
    END IF;

    v_id := nextval('kavro_mat.sq_conferencia_fisica_oc');
    INSERT INTO kavro_mat.conferencia_fisica_oc
           (id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, situacao, usuario_criacao, data_criacao)
    VALUES (v_id, p_ano_ordem_compra, p_numero_ordem_compra, 'A', session_user, kavro.sysdate());

    INSERT INTO kavro_mat.item_conferencia_fisica_oc
           (id_item_conferencia_fisica_oc, id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra,
            codigo_material, quantidade_conferida)
    SELECT nextval('kavro_mat.sq_item_conferencia_fisica_oc'), v_id, p_ano_ordem_compra, p_numero_ordem_compra,
           m.codigo_material, NULL
      FROM (SELECT DISTINCT ic.codigo_material
              FROM kavro_mat.item_compra ic
             WHERE ic.ano_ordem_compra = p_ano_ordem_compra
               AND ic.numero_ordem_compra = p_numero_ordem_compra
             ORDER BY ic.codigo_material) m;
END
$$;

-- Makes sure the redispatch items of a purchase order exist: one row per material of the order's
-- items. Rows made at an earlier opening stay as they are, with the quantities counted then;
-- materials added to the order since then get a row of their own. The order's row is locked
-- first, so that two clerks opening it at the same moment are served one after the other.
CREATE OR REPLACE PROCEDURE kavro_mat.gera_ordem_compra_redespacho(p_ano_ordem_compra numeric, p_numero_ordem_compra numeric)
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM 1
       FROM kavro_mat.ordem_compra oc
      WHERE oc.ano_ordem_compra = p_ano_ordem_compra
        AND oc.numero_ordem_compra = p_numero_ordem_compra
        FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Ordem de Compra %/% não encontrada.', p_ano_ordem_compra, p_numero_ordem_compra;
    END IF;

    INSERT INTO kavro_mat.ordem_compra_redespacho
           (id_ordem_compra_redespacho, ano_ordem_compra, numero_ordem_compra, codigo_material, quantidade_conferida)
    SELECT nextval('kavro_mat.sq_ordem_compra_redespacho'), p_ano_ordem_compra, p_numero_ordem_compra,
           m.codigo_material, NULL
      FROM (SELECT DISTINCT ic.codigo_material
              FROM kavro_mat.item_compra ic
             WHERE ic.ano_ordem_compra = p_ano_ordem_compra
               AND ic.numero_ordem_compra = p_numero_ordem_compra
               AND NOT EXISTS (SELECT 1
                                 FROM kavro_mat.ordem_compra_redespacho r
                                WHERE r.ano_ordem_compra = ic.ano_ordem_compra
                                  AND r.numero_ordem_compra = ic.numero_ordem_compra
                                  AND r.codigo_material = ic.codigo_material)
             ORDER BY ic.codigo_material) m
    ON CONFLICT ON CONSTRAINT uk_ordem_compra_redespacho DO NOTHING;
END
$$;

GRANT EXECUTE ON PROCEDURE kavro_mat.gera_conferencia_fisica_oc(numeric, numeric),
                           kavro_mat.gera_ordem_compra_redespacho(numeric, numeric) TO kavro_user;
