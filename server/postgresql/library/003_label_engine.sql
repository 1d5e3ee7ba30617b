-- The label engine's blocks, one round trip each.

-- Deletes the entry lot of a label whose print failed, telling the package that the deletion is a
-- print cancellation and why; the flag goes back to 0 whatever happens. What the label's steps tied
-- to the lot goes with it: its links to slaughter lots and its automatic production record, and
-- the internal labels it consolidated are free again.
CREATE OR REPLACE FUNCTION kavro_lib.cancela_lote_entrada(p_id_lote_entrada numeric, p_motivo text) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    PERFORM set_config('kavro_pcp.pkg_lote_entrada.v_cancelando_impressao', '1', false);
    PERFORM set_config('kavro_pcp.pkg_lote_entrada.v_motivo_nao_impressao', COALESCE(p_motivo, ''), false);
    DELETE FROM kavro_pcp.lote_entrada_lote_abate WHERE id_lote_entrada = p_id_lote_entrada;
    DELETE FROM kavro_pcp.producao_automatica WHERE id_lote_entrada = p_id_lote_entrada;
    UPDATE kavro_pcp.etiqueta_interna SET id_lote_entrada = NULL WHERE id_lote_entrada = p_id_lote_entrada;
    DELETE FROM kavro_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada;
    PERFORM set_config('kavro_pcp.pkg_lote_entrada.v_cancelando_impressao', '0', false);
EXCEPTION
    WHEN OTHERS THEN
        PERFORM set_config('kavro_pcp.pkg_lote_entrada.v_cancelando_impressao', '0', false);
        RAISE;
END
$$;

-- Puts back the lot a reprocessed box had replaced and deletes that lot's last posting of the
-- server's day. Only a lot that is retired is put back: a label cancelled twice (no data, then the
-- failed print) must not delete a second posting, nor may a box that never retired the lot.
CREATE OR REPLACE FUNCTION kavro_lib.restaura_lote_reprocessado(p_id_lote_entrada numeric) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    UPDATE kavro_pcp.lote_entrada
       SET reprocessamento = 0,
           cancelado = 0
     WHERE id_lote_entrada = p_id_lote_entrada
       AND reprocessamento = 1;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    DELETE FROM kavro_pcp.conta_corrente_lote cc
     WHERE cc.id_conta_corrente_lote =
           (SELECT max(cc2.id_conta_corrente_lote)
              FROM kavro_pcp.conta_corrente_lote cc2
             WHERE cc2.id_lote_entrada = p_id_lote_entrada
               AND cc2.data_criacao BETWEEN date_trunc('day', kavro.sysdate())
                                        AND date_trunc('day', kavro.sysdate()) + interval '86399 seconds');
END
$$;

-- Oracle's TO_CHAR(number, format, 'NLS_NUMERIC_CHARACTERS=''dg''') for the export layouts: the
-- format's D and G elements write the decimal character d and the group character g; a format
-- written with "." and "," (which cannot be mixed with D and G) writes those characters as they are.
-- The text of to_char in the C locale's separators ("." and ","), with the NLS characters put in.
CREATE OR REPLACE FUNCTION kavro_lib.to_char_nls_separadores(p_texto text, p_formato text, p_nls text)
RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    v_caracteres text := substring(p_nls FROM '=''?(..)');
BEGIN
    IF v_caracteres IS NULL OR length(v_caracteres) < 2 THEN
        RETURN p_texto;
    END IF;
    IF upper(regexp_replace(p_formato, '"[^"]*"', '', 'g')) ~ '[DG]' THEN
        RETURN translate(p_texto, '.,', v_caracteres);
    END IF;
    RETURN p_texto;
END
$$;

CREATE OR REPLACE FUNCTION kavro_lib.to_char_nls_c(p_valor numeric, p_formato text, p_nls text) RETURNS text
LANGUAGE plpgsql STABLE SET lc_numeric = 'C' AS $$
BEGIN
    RETURN kavro_lib.to_char_nls_separadores(to_char(p_valor, p_formato), p_formato, p_nls);
END
$$;

-- A session whose numbers already use "." and "," (the C locale and most others) formats without
-- switching lc_numeric: a function that sets it makes the server reload the locale's number
-- conventions at every call, which cost more than the rest of a label's statement.
CREATE OR REPLACE FUNCTION kavro_lib.to_char_nls(p_valor numeric, p_formato text, p_nls text) RETURNS text
LANGUAGE plpgsql STABLE AS $$
BEGIN
    IF to_char(1234.5, 'FM9G999D9') = '1,234.5' THEN
        RETURN kavro_lib.to_char_nls_separadores(to_char(p_valor, p_formato), p_formato, p_nls);
    END IF;
    RETURN kavro_lib.to_char_nls_c(p_valor, p_formato, p_nls);
END
$$;

CREATE OR REPLACE FUNCTION kavro_lib.to_char_nls(p_valor double precision, p_formato text, p_nls text) RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT kavro_lib.to_char_nls(p_valor::numeric, p_formato, p_nls);
$$;

-- Marks the slaughter records of a badge as a second copy printed by the user; records not yet
-- printed are marked as printed instead.
CREATE OR REPLACE FUNCTION kavro_lib.marca_registro_abate_segunda_via(p_cracha text, p_data_abate timestamp,
                                                                      p_codigo_empresa numeric) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    UPDATE kavro_pec.registro_abate
       SET segunda_via = 1,
           usuario_segunda_via = btrim(session_user::text)
     WHERE substr(cracha, 1, 4) = substr(p_cracha, 1, 4)
       AND data_abate = p_data_abate
       AND codigo_empresa = p_codigo_empresa
       AND COALESCE(imprimiu, 0) = 1;
    IF NOT FOUND THEN
        UPDATE kavro_pec.registro_abate
           SET imprimiu = 1
         WHERE substr(cracha, 1, 4) = substr(p_cracha, 1, 4)
           AND data_abate = p_data_abate
           AND codigo_empresa = p_codigo_empresa;
    END IF;
END
$$;
