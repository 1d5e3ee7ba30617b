-- Purchasing and receiving: suppliers, delivery places, materials, purchase orders with their items
-- and deliveries, entry invoices, the physical checks of purchase orders and the counted items of
-- redispatches. Codes, numbers, years, IDs and quantities are numbers; dates are timestamp(0) (whole
-- seconds, like Oracle's DATE); situations and flags are one-letter texts.

CREATE SEQUENCE IF NOT EXISTS kavro_mat.sq_local_entrega;
CREATE SEQUENCE IF NOT EXISTS kavro_mat.sq_nota_entrada;
CREATE SEQUENCE IF NOT EXISTS kavro_mat.sq_ordem_compra_entregue;
CREATE SEQUENCE IF NOT EXISTS kavro_mat.sq_conferencia_fisica_oc;
CREATE SEQUENCE IF NOT EXISTS kavro_mat.sq_item_conferencia_fisica_oc;
CREATE SEQUENCE IF NOT EXISTS kavro_mat.sq_ordem_compra_redespacho;

CREATE TABLE IF NOT EXISTS kavro_mat.fornecedor (
    codigo_fornecedor numeric(8)  CONSTRAINT pk_fornecedor PRIMARY KEY,
    razao_social      varchar(60) NOT NULL,
    nome_fantasia     varchar(60),
    cnpj_cpf          varchar(18)
);

CREATE TABLE IF NOT EXISTS kavro_mat.local_entrega (
    sequencial_local_entrega numeric(10) DEFAULT nextval('kavro_mat.sq_local_entrega')
                             CONSTRAINT pk_local_entrega PRIMARY KEY,
    descricao_local          varchar(60) NOT NULL,
    codigo_empresa           numeric(4)
                             CONSTRAINT fk_local_entrega_empresa REFERENCES kavro_fis.empresa (codigo_empresa)
);

CREATE TABLE IF NOT EXISTS kavro_mat.unidade_medida (
    codigo_unidade_medida varchar(6)  CONSTRAINT pk_unidade_medida PRIMARY KEY,
    descricao             varchar(40) NOT NULL
);

CREATE TABLE IF NOT EXISTS kavro_mat.material (
    codigo_material       numeric(10)  CONSTRAINT pk_material PRIMARY KEY,
    nome                  varchar(100) NOT NULL,
    codigo_unidade_medida varchar(6)   NOT NULL
                          CONSTRAINT fk_material_unidade_medida REFERENCES kavro_mat.unidade_medida (codigo_unidade_medida),
    ativo                 varchar(1)   DEFAULT 'S' NOT NULL
);

-- Purchase order header. REDESPACHO 1 marks an order whose goods reach the receiving company
-- through another unit; SITUACAO_REDESPACHO is its redispatch situation (NULL or 'P' waiting,
-- 'F' physical check closed, 'A' accepted, 'R' refused, 'C' concluded). An order belongs to a
-- purchase process (ANO_PROCESSO/NUMERO_PROCESSO) together with the other orders of the same
-- purchase; DATA_BAIXA is set when the order is written off.
CREATE TABLE IF NOT EXISTS kavro_mat.ordem_compra (
    ano_ordem_compra              numeric(4)    NOT NULL,
    numero_ordem_compra           numeric(8)    NOT NULL,
    codigo_empresa                numeric(4)    NOT NULL
                                  CONSTRAINT fk_ordem_compra_empresa REFERENCES kavro_fis.empresa (codigo_empresa),
    data_emissao                  timestamp(0)  NOT NULL,
    codigo_fornecedor             numeric(8)    NOT NULL
                                  CONSTRAINT fk_ordem_compra_fornecedor REFERENCES kavro_mat.fornecedor (codigo_fornecedor),
    previsao_entrega              timestamp(0),
    numero_ordem                  numeric(10),
    data_faturamento              timestamp(0),
    direta                        varchar(1)    DEFAULT 'N',
    observacao                    varchar(2000),
    sequencial_local_entrega      numeric(10)
                                  CONSTRAINT fk_ordem_compra_local_entrega REFERENCES kavro_mat.local_entrega (sequencial_local_entrega),
    sequencial_transportadora     numeric(10),
    aprovado                      varchar(1)    DEFAULT 'N' NOT NULL,
    redespacho                    numeric(1)    DEFAULT 0 NOT NULL
                                  CONSTRAINT ck_ordem_compra_redespacho CHECK (redespacho IN (0, 1)),
    situacao_redespacho           varchar(1),
    data_chegada_redespacho       timestamp(0),
    documento_redespacho          varchar(20),
    data_criacao                  timestamp(0)  DEFAULT kavro.sysdate(),
    usuario_criacao               varchar(30)   DEFAULT session_user,
    usuario_fechamento_redespacho varchar(30),
    data_fechamento_redespacho    timestamp(0),
    ano_processo                  numeric(4),
    numero_processo               numeric(8),
    data_baixa                    timestamp(0),
    CONSTRAINT pk_ordem_compra PRIMARY KEY (ano_ordem_compra, numero_ordem_compra)
);
-- The check screen lists one receiving company over a range of expected delivery dates.
CREATE INDEX IF NOT EXISTS ix_ordem_compra_empresa_previsao ON kavro_mat.ordem_compra (codigo_empresa, previsao_entrega);
-- The other orders of the same purchase process (partial receipts).
CREATE INDEX IF NOT EXISTS ix_ordem_compra_processo ON kavro_mat.ordem_compra (ano_processo, numero_processo);
CREATE INDEX IF NOT EXISTS ix_ordem_compra_fornecedor ON kavro_mat.ordem_compra (codigo_fornecedor);

-- Items of a purchase order; one material may appear on more than one line.
CREATE TABLE IF NOT EXISTS kavro_mat.item_compra (
    ano_ordem_compra    numeric(4)    NOT NULL,
    numero_ordem_compra numeric(8)    NOT NULL,
    sequencial_item     numeric(4)    NOT NULL,
    codigo_material     numeric(10)   NOT NULL
                        CONSTRAINT fk_item_compra_material REFERENCES kavro_mat.material (codigo_material),
    quantidade          numeric(15,4) NOT NULL,
    quantidade_recebida numeric(15,4) DEFAULT 0 NOT NULL,
    valor_unitario      numeric(15,4),
    CONSTRAINT pk_item_compra PRIMARY KEY (ano_ordem_compra, numero_ordem_compra, sequencial_item),
    CONSTRAINT fk_item_compra_ordem_compra FOREIGN KEY (ano_ordem_compra, numero_ordem_compra)
        REFERENCES kavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra)
);
CREATE INDEX IF NOT EXISTS ix_item_compra_material ON kavro_mat.item_compra (codigo_material);

-- Entry invoices. SITUACAO: 'A' open, 'F' closed, 'C' cancelled, 'D' divergence, 'V' warning,
-- 'R' denied. Number, series, supplier and company identify an invoice for the receiving clerk,
-- but nothing forbids two rows with the same four values.
CREATE TABLE IF NOT EXISTS kavro_mat.nota_entrada (
    sequencial_nota_entrada numeric(10)   DEFAULT nextval('kavro_mat.sq_nota_entrada')
                            CONSTRAINT pk_nota_entrada PRIMARY KEY,
    nota_entrada            numeric(10)   NOT NULL,
    serie                   varchar(5)    NOT NULL,
    codigo_fornecedor       numeric(8)    NOT NULL
                            CONSTRAINT fk_nota_entrada_fornecedor REFERENCES kavro_mat.fornecedor (codigo_fornecedor),
    codigo_empresa          numeric(4)    NOT NULL
                            CONSTRAINT fk_nota_entrada_empresa REFERENCES kavro_fis.empresa (codigo_empresa),
    situacao                varchar(1)    DEFAULT 'A' NOT NULL,
    data_emissao            timestamp(0),
    data_entrada            timestamp(0),
    valor_total             numeric(15,2)
);
CREATE INDEX IF NOT EXISTS ix_nota_entrada_documento
    ON kavro_mat.nota_entrada (nota_entrada, serie, codigo_fornecedor, codigo_empresa);

-- Deliveries recorded for a purchase order.
CREATE TABLE IF NOT EXISTS kavro_mat.ordem_compra_entregue (
    id_ordem_compra_entregue numeric(10)  DEFAULT nextval('kavro_mat.sq_ordem_compra_entregue')
                             CONSTRAINT pk_ordem_compra_entregue PRIMARY KEY,
    ano_ordem_compra         numeric(4)   NOT NULL,
    numero_ordem_compra      numeric(8)   NOT NULL,
    data_entrega             timestamp(0) NOT NULL,
    sequencial_nota_entrada  numeric(10)
                             CONSTRAINT fk_ordem_compra_entregue_nota REFERENCES kavro_mat.nota_entrada (sequencial_nota_entrada),
    CONSTRAINT fk_ordem_compra_entregue_oc FOREIGN KEY (ano_ordem_compra, numero_ordem_compra)
        REFERENCES kavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra)
);
CREATE INDEX IF NOT EXISTS ix_ordem_compra_entregue_oc ON kavro_mat.ordem_compra_entregue (ano_ordem_compra, numero_ordem_compra);
CREATE INDEX IF NOT EXISTS ix_ordem_compra_entregue_nota ON kavro_mat.ordem_compra_entregue (sequencial_nota_entrada);

-- Physical check of a purchase order (several per order over time). SITUACAO: 'A' counting open,
-- 'F' physical check closed, 'C' concluded.
CREATE TABLE IF NOT EXISTS kavro_mat.conferencia_fisica_oc (
    id_conferencia_fisica_oc numeric(10)  DEFAULT nextval('kavro_mat.sq_conferencia_fisica_oc')
                             CONSTRAINT pk_conferencia_fisica_oc PRIMARY KEY,
    ano_ordem_compra         numeric(4)   NOT NULL,
    numero_ordem_compra      numeric(8)   NOT NULL,
    situacao                 varchar(1)   DEFAULT 'A' NOT NULL,
    numero_nota_entrada      numeric(10),
    serie                    varchar(5),
    sequencial_nota_entrada  numeric(10)
                             CONSTRAINT fk_conferencia_fisica_oc_nota REFERENCES kavro_mat.nota_entrada (sequencial_nota_entrada),
    usuario_criacao          varchar(30)  DEFAULT session_user,
    data_criacao             timestamp(0) DEFAULT kavro.sysdate(),
    usuario_fechamento       varchar(30),
    data_fechamento          timestamp(0),
    CONSTRAINT fk_conferencia_fisica_oc_oc FOREIGN KEY (ano_ordem_compra, numero_ordem_compra)
        REFERENCES kavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra)
);
CREATE INDEX IF NOT EXISTS ix_conferencia_fisica_oc_oc
    ON kavro_mat.conferencia_fisica_oc (ano_ordem_compra, numero_ordem_compra, situacao);
CREATE INDEX IF NOT EXISTS ix_conferencia_fisica_oc_nota ON kavro_mat.conferencia_fisica_oc (sequencial_nota_entrada);

-- Counted materials of a physical check, one row per material.
CREATE TABLE IF NOT EXISTS kavro_mat.item_conferencia_fisica_oc (
    id_item_conferencia_fisica_oc numeric(10)   DEFAULT nextval('kavro_mat.sq_item_conferencia_fisica_oc')
                                  CONSTRAINT pk_item_conferencia_fisica_oc PRIMARY KEY,
    id_conferencia_fisica_oc      numeric(10)   NOT NULL
                                  CONSTRAINT fk_item_conferencia_fisica_oc_cf
                                  REFERENCES kavro_mat.conferencia_fisica_oc (id_conferencia_fisica_oc) ON DELETE CASCADE,
    ano_ordem_compra              numeric(4)    NOT NULL,
    numero_ordem_compra           numeric(8)    NOT NULL,
    codigo_material               numeric(10)   NOT NULL
                                  CONSTRAINT fk_item_conferencia_fisica_oc_mat REFERENCES kavro_mat.material (codigo_material),
    quantidade_conferida          numeric(15,4),
    CONSTRAINT uk_item_conferencia_fisica_oc UNIQUE (id_conferencia_fisica_oc, codigo_material)
);
CREATE INDEX IF NOT EXISTS ix_item_conferencia_fisica_oc_oc
    ON kavro_mat.item_conferencia_fisica_oc (ano_ordem_compra, numero_ordem_compra);

-- Counted materials of a redispatch, one row per material of the order; kept between openings.
CREATE TABLE IF NOT EXISTS kavro_mat.ordem_compra_redespacho (
    id_ordem_compra_redespacho numeric(10)   DEFAULT nextval('kavro_mat.sq_ordem_compra_redespacho')
                               CONSTRAINT pk_ordem_compra_redespacho PRIMARY KEY,
    ano_ordem_compra           numeric(4)    NOT NULL,
    numero_ordem_compra        numeric(8)    NOT NULL,
    codigo_material            numeric(10)   NOT NULL
                               CONSTRAINT fk_ordem_compra_redespacho_mat REFERENCES kavro_mat.material (codigo_material),
    quantidade_conferida       numeric(15,4),
    CONSTRAINT uk_ordem_compra_redespacho UNIQUE (ano_ordem_compra, numero_ordem_compra, codigo_material),
    CONSTRAINT fk_ordem_compra_redespacho_oc FOREIGN KEY (ano_ordem_compra, numero_ordem_compra)
        REFERENCES kavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra)
);

GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kavro_mat TO kavro_user;
GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA kavro_mat TO kavro_user;
