-- What the production steps of a label read and write: products and their descriptions per
-- language, warehouses and the materials parameters, production orders (the PCP tables) with their
-- items and hour history, lot parameters, product groups and families, deboning weighings,
-- slaughter lots and carcasses, traced receptions, raw-material returns, the lot current account,
-- internal labels, automatic production, the links of entry lots to slaughter lots, and shelves.
-- Tables that other areas may create too are created only when missing, and their columns added
-- one by one, so that the files can run in any order and again.

-- Products -------------------------------------------------------------------------------------

ALTER TABLE kavro_mat.material ADD COLUMN IF NOT EXISTS codigo_almoxarifado numeric(6);

CREATE TABLE IF NOT EXISTS kavro_mat.almoxarifado (
    codigo_almoxarifado numeric(6) PRIMARY KEY,
    descricao           varchar(60),
    codigo_empresa      numeric(4) REFERENCES kavro_fis.empresa
);

-- The materials parameters of a company: how many days ahead a production date may lie.
CREATE TABLE IF NOT EXISTS kavro_mat.parametro_materiais (
    codigo_empresa       numeric(4) PRIMARY KEY REFERENCES kavro_fis.empresa
);
ALTER TABLE kavro_mat.parametro_materiais ADD COLUMN IF NOT EXISTS dias_futuros_estoque numeric(4);

CREATE TABLE IF NOT EXISTS kavro_ven.produto (
    sequencial_produto numeric(10) PRIMARY KEY
);
ALTER TABLE kavro_ven.produto ADD COLUMN IF NOT EXISTS codigo_produto varchar(20);
ALTER TABLE kavro_ven.produto ADD COLUMN IF NOT EXISTS descricao varchar(100);
ALTER TABLE kavro_ven.produto ADD COLUMN IF NOT EXISTS codigo_unidade_medida varchar(6);
ALTER TABLE kavro_ven.produto ADD COLUMN IF NOT EXISTS codigo_material numeric(10);
ALTER TABLE kavro_ven.produto ADD COLUMN IF NOT EXISTS codigo_almoxarifado numeric(6);
ALTER TABLE kavro_ven.produto ADD COLUMN IF NOT EXISTS id_grupo numeric(10);
ALTER TABLE kavro_ven.produto ADD COLUMN IF NOT EXISTS tipo_peca varchar(10);
CREATE INDEX IF NOT EXISTS produto_codigo_produto ON kavro_ven.produto (codigo_produto);

-- The description of a product in each label language.
CREATE TABLE IF NOT EXISTS kavro_ven.produto_pcp (
    sequencial_produto numeric(10) NOT NULL,
    id_idioma          numeric(4) NOT NULL,
    descricao          varchar(100),
    PRIMARY KEY (sequencial_produto, id_idioma)
);

-- Groups of products, their families and the raw materials of each family; the raw-material
-- products of a group; the groups a product is composed of.
CREATE TABLE IF NOT EXISTS kavro_pcp.familia (
    id_familia numeric(10) PRIMARY KEY,
    descricao  varchar(60)
);
CREATE TABLE IF NOT EXISTS kavro_pcp.grupo (
    id_grupo   numeric(10) PRIMARY KEY,
    descricao  varchar(60),
    id_familia numeric(10) REFERENCES kavro_pcp.familia
);
CREATE TABLE IF NOT EXISTS kavro_pcp.familia_materia_prima (
    id_familia      numeric(10) NOT NULL REFERENCES kavro_pcp.familia,
    codigo_material numeric(10) NOT NULL,
    PRIMARY KEY (id_familia, codigo_material)
);
CREATE TABLE IF NOT EXISTS kavro_pcp.grupo_materia_prima (
    id_grupo           numeric(10) NOT NULL,
    sequencial_produto numeric(10) NOT NULL,
    PRIMARY KEY (id_grupo, sequencial_produto)
);
CREATE TABLE IF NOT EXISTS kavro_pcp.familia_composicao_produto (
    sequencial_produto numeric(10) NOT NULL,
    id_grupo           numeric(10) NOT NULL,
    PRIMARY KEY (sequencial_produto, id_grupo)
);

-- Production orders ----------------------------------------------------------------------------

ALTER TABLE kavro_pcp.linha_producao ADD COLUMN IF NOT EXISTS tipo_processo varchar(1);

-- Slaughter destinations and the sales orders that name one.
CREATE TABLE IF NOT EXISTS kavro_pec.destino_abate (
    id_destino_abate        numeric(10) PRIMARY KEY,
    descricao               varchar(60),
    modelo_rastreabilidade  varchar(1),
    mercado_interno         numeric(1),
    tipo_destino            varchar(1)
);
CREATE TABLE IF NOT EXISTS kavro_ven.ordem_venda (
    id_ordem_venda   numeric(12) PRIMARY KEY
);
ALTER TABLE kavro_ven.ordem_venda ADD COLUMN IF NOT EXISTS id_destino_abate numeric(10);

-- The PCP table: the production order of a line for a scheduled day.
CREATE TABLE IF NOT EXISTS kavro_pcp.tabela_pcp (
    id_tabela_pcp     numeric(12) PRIMARY KEY,
    codigo_empresa    numeric(4),
    id_linha_producao numeric(10),
    data_programacao  timestamp(0)
);

-- Its items: a product to produce (quantidade_produzir, with a tolerance in per cent), its
-- situation ('A' open, 'P' paused, 'C' concluded), the quantity posted by hand, and the pieces a
-- head yields in deboning.
CREATE TABLE IF NOT EXISTS kavro_pcp.item_tabela_pcp (
    id_item_tabela_pcp            numeric(12) PRIMARY KEY,
    id_tabela_pcp                 numeric(12) NOT NULL REFERENCES kavro_pcp.tabela_pcp,
    sequencial_produto            numeric(10) NOT NULL,
    situacao                      varchar(1) DEFAULT 'A',
    quantidade_produzir           numeric(12,3),
    tolerancia                    numeric(6,2),
    quantidade_produzida          numeric(12,3),
    fator_rastreabilidade_desossa numeric(8,3),
    id_ordem_venda                numeric(12)
);

-- The hour history of a PCP table: when production started ('I'), stopped ('P'), resumed ('R')
-- and ended ('F').
CREATE TABLE IF NOT EXISTS kavro_pcp.historico_horas_tabela_pcp (
    id_historico_horas_tabela_pcp bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    id_tabela_pcp                 numeric(12) NOT NULL,
    data_hora                     timestamp(0) NOT NULL,
    evento                        varchar(1) NOT NULL CHECK (evento IN ('I', 'P', 'R', 'F'))
);

-- kavro_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp: the situation of a PCP table as the
-- production control sees it, from its last event.
CREATE OR REPLACE FUNCTION kavro_pcp.pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(p_id_tabela_pcp numeric)
RETURNS varchar
LANGUAGE sql STABLE AS $$
    SELECT CASE (SELECT h.evento
                   FROM kavro_pcp.historico_horas_tabela_pcp h
                  WHERE h.id_tabela_pcp = p_id_tabela_pcp
                  ORDER BY h.data_hora DESC, h.id_historico_horas_tabela_pcp DESC
                  LIMIT 1)
               WHEN 'I' THEN 'Iniciada'
               WHEN 'R' THEN 'Iniciada'
               WHEN 'P' THEN 'Parada'
               WHEN 'F' THEN 'Finalizada'
               ELSE 'Não Iniciada'
           END::varchar;
$$;

-- Lot parameters: the lot numbers a label may carry.
CREATE TABLE IF NOT EXISTS kavro_pcp.parametro_lote (
    id_parametro_lote numeric(10) PRIMARY KEY,
    numero_lote       numeric(10) NOT NULL,
    descricao         varchar(60),
    codigo_empresa    numeric(4)
);
CREATE INDEX IF NOT EXISTS parametro_lote_numero_lote ON kavro_pcp.parametro_lote (numero_lote);

-- Production orders of a PCP table and the deboning weighings made under them.
CREATE TABLE IF NOT EXISTS kavro_pcp.ordem_producao (
    id_ordem_producao numeric(12) PRIMARY KEY,
    id_tabela_pcp     numeric(12) NOT NULL
);
CREATE TABLE IF NOT EXISTS kavro_pec.pesagem_desossa (
    id_pesagem_desossa numeric(12) PRIMARY KEY,
    id_ordem_producao  numeric(12) NOT NULL,
    sequencial_produto numeric(10),
    peso               numeric(12,3)
);

-- Slaughter: cattle purchase orders, slaughter lots, carcass weighings and slaughter records.
CREATE TABLE IF NOT EXISTS kavro_pec.ordem_compra_gado (
    id_ordem_compra_gado numeric(12) PRIMARY KEY,
    data_abate           timestamp(0),
    codigo_empresa       numeric(4)
);
CREATE TABLE IF NOT EXISTS kavro_pec.lote_abate (
    id_lote_abate        numeric(12) PRIMARY KEY,
    id_ordem_compra_gado numeric(12)
);
CREATE TABLE IF NOT EXISTS kavro_pec.carcaca_pesagem (
    id_carcaca_pesagem numeric(12) PRIMARY KEY,
    id_lote_abate      numeric(12)
);
ALTER TABLE kavro_pec.registro_abate ADD COLUMN IF NOT EXISTS id_lote_abate numeric(12);
ALTER TABLE kavro_pec.registro_abate ADD COLUMN IF NOT EXISTS id_carcaca_pesagem numeric(12);
ALTER TABLE kavro_pec.registro_abate ADD COLUMN IF NOT EXISTS resultado_classificacao varchar(2);

-- Traced receptions of raw material and the receptions they belong to.
CREATE TABLE IF NOT EXISTS kavro_ven.recepcao_produto (
    id_recepcao_produto   numeric(12) PRIMARY KEY,
    data_recepcao         timestamp(0),
    tipo_certificado      varchar(10),
    certificado_sanitario varchar(30)
);
CREATE TABLE IF NOT EXISTS kavro_pcp.recepcao_item_rastreado (
    id_recepcao_item_rastreado numeric(12) PRIMARY KEY,
    id_recepcao_produto        numeric(12) NOT NULL,
    sequencial_produto         numeric(10) NOT NULL,
    ignorar_recepcao           numeric(1),
    sif                        varchar(10),
    tipo                       varchar(10),
    documento                  varchar(30),
    data_producao              timestamp(0),
    data_validade              timestamp(0),
    lote                       varchar(30)
);

-- Raw-material returns: the piece types a product is returned from (per company parameters) and
-- the weight already returned to each production order.
CREATE TABLE IF NOT EXISTS kavro_pcp.parametros (
    id_parametros  numeric(10) PRIMARY KEY,
    codigo_empresa numeric(4)
);
CREATE TABLE IF NOT EXISTS kavro_pcp.parametros_produto_retorno (
    id_parametros      numeric(10) NOT NULL,
    sequencial_produto numeric(10) NOT NULL,
    tipo_peca_retorno  varchar(10) NOT NULL
);
CREATE TABLE IF NOT EXISTS kavro_pec.entrada_desossa_retorno (
    id_entrada_desossa_retorno numeric(12) PRIMARY KEY,
    id_ordem_producao          numeric(12) NOT NULL,
    peso_retorno               numeric(12,3)
);

-- Stock records of boxes ---------------------------------------------------------------------------

CREATE SEQUENCE IF NOT EXISTS kavro_pcp.sq_conta_corrente_lote;

-- kavro_pcp.pkg_conta_corrente_lote.incluir: posts one movement of an entry lot to the lot current
-- account ('E' entry, 'S' exit), stamped with the server clock and the database user.
CREATE OR REPLACE FUNCTION kavro_pcp.pkg_conta_corrente_lote_incluir(
    p_id_lote_entrada        numeric,
    p_id_ordem_producao      numeric,
    p_id_item_nota_entrada   numeric,
    p_id_item_nota_saida     numeric,
    p_id_item_transferencia  numeric,
    p_id_item_inventario     numeric,
    p_sequencial_produto     numeric,
    p_codigo_almoxarifado    numeric,
    p_numero_caixa           varchar,
    p_data_producao          timestamp,
    p_peso                   numeric,
    p_id_lote_entrada_origem numeric,
    p_tipo_movimento         numeric,
    p_especie_movimento      varchar,
    p_observacao             varchar,
    p_entrada_saida          varchar,
    p_estorno                numeric) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    IF p_id_lote_entrada IS NULL THEN
        RAISE EXCEPTION 'Lote de entrada não informado para a conta corrente de lotes.';
    END IF;
    INSERT INTO kavro_pcp.conta_corrente_lote
           (id_conta_corrente_lote, id_lote_entrada, data_criacao, id_ordem_producao, id_item_nota_entrada,
            id_item_nota_saida, id_item_transferencia, id_item_inventario, sequencial_produto,
            codigo_almoxarifado, numero_caixa, data_producao, peso, id_lote_entrada_origem, tipo_movimento,
            especie_movimento, observacao, entrada_saida, estorno, usuario_criacao)
    VALUES (nextval('kavro_pcp.sq_conta_corrente_lote'), p_id_lote_entrada, kavro.sysdate(), p_id_ordem_producao,
            p_id_item_nota_entrada, p_id_item_nota_saida, p_id_item_transferencia, p_id_item_inventario,
            p_sequencial_produto, p_codigo_almoxarifado, p_numero_caixa, p_data_producao, p_peso,
            p_id_lote_entrada_origem, p_tipo_movimento, p_especie_movimento, p_observacao,
            COALESCE(p_entrada_saida, 'E'), COALESCE(p_estorno, 0), session_user);
END
$$;

-- Internal labels: labels of the plant's own use that a box consolidates; the box's entry lot is
-- written into them.
CREATE TABLE IF NOT EXISTS kavro_pcp.etiqueta_interna (
    id_etiqueta_interna numeric(12) PRIMARY KEY,
    codigo_barra        varchar(60),
    id_lote_entrada     numeric(12)
);

-- Automatic production: one record per box produced from a pre-label read on the line.
CREATE TABLE IF NOT EXISTS kavro_pcp.producao_automatica (
    id_producao_automatica numeric(12) PRIMARY KEY,
    id_linha_producao      numeric(10),
    id_pre_etiqueta        numeric(12),
    id_lote_entrada        numeric(12),
    data_producao          timestamp(0),
    data_criacao           timestamp(0),
    usuario_criacao        varchar(30),
    string_plc             varchar(4000),
    mensagem_erro          varchar(4000),
    id_tabela_pcp          numeric(12),
    origem_automatica      numeric(1)
);

-- The slaughter lots a box comes from, with the pieces of the box from each. A box without an
-- entry lot of its own is linked under entry lot 0.
CREATE TABLE IF NOT EXISTS kavro_pcp.lote_entrada_lote_abate (
    id_lote_entrada_lote_abate numeric(12) PRIMARY KEY,
    id_lote_entrada            numeric(12) NOT NULL,
    id_lote_abate              numeric(12) NOT NULL,
    quantidade_peca            numeric(8),
    UNIQUE (id_lote_entrada, id_lote_abate)
);

-- Shelves of the cold store: each reserved for one product (sequencial_produto) or loose (NULL),
-- in an aisle; several rows may share one shelf number. Their positions are kavro_pcp.item_prateleira.
CREATE TABLE IF NOT EXISTS kavro_pcp.prateleira (
    id_prateleira      numeric(10) PRIMARY KEY,
    numero_prateleira  numeric(6) NOT NULL,
    sequencial_produto numeric(10),
    corredor           varchar(10)
);
CREATE INDEX IF NOT EXISTS prateleira_produto ON kavro_pcp.prateleira (sequencial_produto);
CREATE INDEX IF NOT EXISTS item_prateleira_prateleira ON kavro_pcp.item_prateleira (id_prateleira, ordem);

GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kavro_mat TO kavro_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kavro_ven TO kavro_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kavro_pcp TO kavro_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kavro_pec TO kavro_user;
GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA kavro_pcp TO kavro_user;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA kavro_pcp TO kavro_user;
