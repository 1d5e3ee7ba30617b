-- What the label engine reads and writes: production lines and their factory codes, the box-number
-- parameters of each company, entry lots (the stock record of a box), shelf positions, the lot
-- current account, second copies of labels, and the record of every entry lot deleted because its
-- label could not be printed.

ALTER TABLE kavro_fis.empresa ADD COLUMN IF NOT EXISTS sif varchar(10);

CREATE TABLE IF NOT EXISTS kavro_pcp.linha_producao (
    id_linha_producao numeric(10) PRIMARY KEY,
    descricao         varchar(60),
    codigo_empresa    numeric(4) REFERENCES kavro_fis.empresa,
    codigo_fabrica    varchar(10)
);

CREATE TABLE IF NOT EXISTS kavro_pcp.parametro_numero_etiqueta (
    codigo_empresa       numeric(4) PRIMARY KEY REFERENCES kavro_fis.empresa,
    formato_numero_caixa varchar(30),
    imprime_empresa      numeric(1)
);

-- The entry lot: the stock record of one labelled box. The columns up to id_rastreio_origem are
-- the ones the label engine writes when it creates the lot, in that order; the others are kept by
-- the rest of the product (second copies, retired lots, warehouse, origin of received goods).
CREATE TABLE IF NOT EXISTS kavro_pcp.lote_entrada (
    id_lote_entrada           numeric(12) PRIMARY KEY,
    numero_caixa              varchar(30),
    data_producao             timestamp(0),
    sequencial_produto        numeric(10),
    peso                      numeric(12,3),
    tipo_movimento            numeric(4),
    especie_movimento         varchar(10),
    id_parametro_lote         numeric(10),
    data_validade             timestamp(0),
    quantidade                numeric(8),
    tipo_embalagem            numeric(4),
    tara_total                numeric(12,3),
    reimpressao               numeric(1),
    producao                  numeric(1),
    reprocessamento           numeric(1) DEFAULT 0,
    tara_embalagem            numeric(12,3),
    tara_caixa                numeric(12,3),
    id_tabela_pcp             numeric(12),
    id_idioma                 numeric(4),
    id_item_tabela_pcp        numeric(12),
    data_impressa             timestamp(0),
    data_abate                timestamp(0),
    id_lote_anterior          numeric(12),
    data_congelamento         timestamp(0),
    sexo                      varchar(1),
    codigo_sif                varchar(10),
    id_local_producao         numeric(10),
    id_linha_producao         numeric(10),
    id_ordem_venda            numeric(12),
    id_pallet                 numeric(12),
    nome_terminal             varchar(60),
    peso_padrao_real          numeric(12,3),
    id_processo               numeric(10),
    agruparprocesso           varchar(30),
    utiliza_processo_producao numeric(1),
    qtde_vara                 numeric(6),
    id_recipiente_industrial  numeric(10),
    tara_total_vara           numeric(12,3),
    peso_recipiente           numeric(12,3),
    id_recepcao_origem        numeric(12),
    id_rastreio_origem        numeric(12),
    segunda_via               numeric(1) DEFAULT 0,
    cancelado                 numeric(1) DEFAULT 0,
    codigo_almoxarifado       numeric(6),
    id_item_recepcao_produto  numeric(12),
    id_item_lote_devolucao    numeric(12)
);
CREATE INDEX IF NOT EXISTS lote_entrada_numero_caixa ON kavro_pcp.lote_entrada (numero_caixa);

-- The positions of a shelf (kavro_pcp.prateleira): their order on the shelf and the entry lot that
-- occupies each (NULL: free).
CREATE TABLE IF NOT EXISTS kavro_pcp.item_prateleira (
    id_item_prateleira numeric(12) PRIMARY KEY,
    id_prateleira      numeric(10) NOT NULL,
    ordem              numeric(6) NOT NULL,
    id_lote_entrada    numeric(12)
);
CREATE INDEX IF NOT EXISTS item_prateleira_lote_entrada ON kavro_pcp.item_prateleira (id_lote_entrada);

-- The lot current account: every stock movement of an entry lot (kavro_pcp.pkg_conta_corrente_lote).
CREATE TABLE IF NOT EXISTS kavro_pcp.conta_corrente_lote (
    id_conta_corrente_lote numeric(12) PRIMARY KEY,
    id_lote_entrada        numeric(12) NOT NULL,
    data_criacao           timestamp(0) NOT NULL DEFAULT kavro.sysdate(),
    id_ordem_producao      numeric(12),
    id_item_nota_entrada   numeric(12),
    id_item_nota_saida     numeric(12),
    id_item_transferencia  numeric(12),
    id_item_inventario     numeric(12),
    sequencial_produto     numeric(10),
    codigo_almoxarifado    numeric(6),
    numero_caixa           varchar(30),
    data_producao          timestamp(0),
    peso                   numeric(12,3),
    id_lote_entrada_origem numeric(12),
    tipo_movimento         numeric(4),
    especie_movimento      varchar(10),
    observacao             varchar(200),
    entrada_saida          varchar(1) NOT NULL DEFAULT 'E' CHECK (entrada_saida IN ('E', 'S')),
    estorno                numeric(1) DEFAULT 0,
    usuario_criacao        varchar(30)
);

CREATE TABLE IF NOT EXISTS kavro_pcp.segunda_via (
    id_segunda_via        bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    id_lote_entrada       numeric(12),
    id_motivo_segunda_via numeric(10),
    estacao               varchar(60),
    data_segunda_via      timestamp(0) NOT NULL DEFAULT kavro.sysdate()
);

-- Entry lots deleted while the package said that a print was being cancelled, with the reason.
CREATE TABLE IF NOT EXISTS kavro_pcp.lote_entrada_cancelado (
    id_lote_entrada_cancelado bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    id_lote_entrada           numeric(12) NOT NULL,
    numero_caixa              varchar(30),
    motivo                    text,
    usuario                   name NOT NULL DEFAULT session_user,
    data_cancelamento         timestamp(0) NOT NULL DEFAULT kavro.sysdate()
);

-- The package variables of kavro_pcp.pkg_lote_entrada, kept as settings of the session.
CREATE OR REPLACE FUNCTION kavro_pcp.pkg_lote_entrada_v_cancelando_impressao() RETURNS numeric
LANGUAGE sql STABLE AS $$
    SELECT COALESCE(NULLIF(current_setting('kavro_pcp.pkg_lote_entrada.v_cancelando_impressao', true), ''), '0')::numeric;
$$;

CREATE OR REPLACE FUNCTION kavro_pcp.pkg_lote_entrada_v_motivo_nao_impressao() RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT NULLIF(current_setting('kavro_pcp.pkg_lote_entrada.v_motivo_nao_impressao', true), '');
$$;

CREATE OR REPLACE FUNCTION kavro_pcp.lote_entrada_registra_cancelamento() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF kavro_pcp.pkg_lote_entrada_v_cancelando_impressao() = 1 THEN
        INSERT INTO kavro_pcp.lote_entrada_cancelado (id_lote_entrada, numero_caixa, motivo)
        VALUES (OLD.id_lote_entrada, OLD.numero_caixa, kavro_pcp.pkg_lote_entrada_v_motivo_nao_impressao());
    END IF;
    RETURN OLD;
END
$$;

DROP TRIGGER IF EXISTS lote_entrada_cancelamento ON kavro_pcp.lote_entrada;
CREATE TRIGGER lote_entrada_cancelamento AFTER DELETE ON kavro_pcp.lote_entrada
    FOR EACH ROW EXECUTE FUNCTION kavro_pcp.lote_entrada_registra_cancelamento();

GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kavro_pcp TO kavro_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kavro_fis TO kavro_user;
GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA kavro_pcp TO kavro_user;

-- Export layouts: their records (output lines) and fields.
CREATE TABLE IF NOT EXISTS kavro_ven.layout_exp_registro (
    id_layout_exp_registro numeric(10) PRIMARY KEY,
    id_layout_exp          numeric(10) NOT NULL REFERENCES kavro_ven.layout_exp,
    ordem                  numeric(4) NOT NULL,
    fixo                   numeric(1) DEFAULT 0
);

CREATE TABLE IF NOT EXISTS kavro_ven.layout_exp_campo (
    id_layout_exp_campo    numeric(10) PRIMARY KEY,
    id_layout_exp_registro numeric(10) NOT NULL REFERENCES kavro_ven.layout_exp_registro,
    ordem                  numeric(4) NOT NULL,
    tipo                   varchar(1),
    formato                varchar(60),
    tamanho                numeric(6),
    conteudo               varchar(4000),
    nome                   varchar(60),
    elimina_espaco_vazio   numeric(1) DEFAULT 0
);

-- The label printer of each workstation of a company.
CREATE TABLE IF NOT EXISTS kavro_pcp.parametro_balanca (
    id_parametro_balanca       numeric(10) PRIMARY KEY,
    codigo_empresa             numeric(4),
    estacao                    varchar(60),
    resolucao_impressora_zebra varchar(1)
);

-- Slaughter records of the carcasses, marked when their labels are printed.
CREATE TABLE IF NOT EXISTS kavro_pec.registro_abate (
    id_registro_abate   numeric(12) PRIMARY KEY,
    cracha              varchar(20),
    data_abate          timestamp(0),
    codigo_empresa      numeric(4),
    imprimiu            numeric(1),
    segunda_via         numeric(1),
    usuario_segunda_via varchar(30)
);

GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kavro_ven TO kavro_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kavro_pcp TO kavro_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kavro_pec TO kavro_user;
