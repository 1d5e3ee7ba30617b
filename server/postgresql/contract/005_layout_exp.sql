-- Label and export layouts.

CREATE TABLE IF NOT EXISTS kavro_ven.layout_exp (
    id_layout_exp          numeric(10) PRIMARY KEY,
    descricao              varchar(100) NOT NULL,
    prefixo                varchar(20),
    extensao               varchar(10),
    tipo                   varchar(10),
    id_idioma              numeric(4),
    sql                    text,
    ativo                  numeric(1) DEFAULT 1,
    novo_layout            numeric(1) DEFAULT 0,
    layout_etiqueta        text,
    layout_etiqueta_300dpi text,
    layout_etiqueta_600dpi text,
    data_utilizacao        timestamp(0)
);

-- Records that the layout was used now (by the server clock). The date is kept to the second, so a
-- layout already marked with this second is left as it is: a label run marks its layout once per
-- label, and rewriting the same value would cost a new row version and a write transaction each.
CREATE OR REPLACE FUNCTION kavro_ven.pkg_layout_exp_setar_data_utilizacao(p_id_layout_exp numeric) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    agora timestamp(0) := kavro.sysdate();
BEGIN
    UPDATE kavro_ven.layout_exp SET data_utilizacao = agora
     WHERE id_layout_exp = p_id_layout_exp AND data_utilizacao IS DISTINCT FROM agora;
END
$$;

GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kavro_ven TO kavro_user;
