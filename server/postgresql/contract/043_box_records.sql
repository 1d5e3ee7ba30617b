-- The boxes of the label engine's box labels, as the receiving dock knows them.
--
-- kavro_mat.caixa_conferida: every box read into a count (a purchase check, or the count of a
-- redispatch), one row per company and box, so that a box counts once whoever reads it and
-- whenever. The detail forms write a box in the same transaction as the count that includes it,
-- and remove it with the count that takes it back ("Desfazer leitura"); removing a check frees its
-- boxes.
--
-- kavro_mat.caixa_impressa: every box whose label the label form printed, written once the printer
-- took the label: the order, check, material and quantity it was printed for. A second copy is
-- printed only of a box found here, for its order and company, with the material and quantity
-- recorded here.
--
-- Box numbers are compared normalised (upper case, without the blanks and separators a scanner
-- adds): numero_caixa keeps the text as it was read or printed, numero_caixa_normalizado is the key.

CREATE TABLE IF NOT EXISTS kavro_mat.caixa_conferida (
    codigo_empresa           numeric(4)    NOT NULL
                             CONSTRAINT fk_caixa_conferida_empresa REFERENCES kavro_fis.empresa (codigo_empresa),
    numero_caixa_normalizado varchar(30)   NOT NULL,
    numero_caixa             varchar(60)   NOT NULL,
    ano_ordem_compra         numeric(4)    NOT NULL,
    numero_ordem_compra      numeric(8)    NOT NULL,
    id_conferencia_fisica_oc numeric(10)   -- the purchase check; NULL for the count of a redispatch
                             CONSTRAINT fk_caixa_conferida_conferencia
                             REFERENCES kavro_mat.conferencia_fisica_oc (id_conferencia_fisica_oc) ON DELETE CASCADE,
    codigo_material          numeric(10)   NOT NULL,
    quantidade               numeric(15,4) NOT NULL,
    usuario                  varchar(128)  DEFAULT session_user NOT NULL,
    data_leitura             timestamp(0)  DEFAULT kavro.sysdate() NOT NULL,
    CONSTRAINT pk_caixa_conferida PRIMARY KEY (codigo_empresa, numero_caixa_normalizado),
    CONSTRAINT fk_caixa_conferida_oc FOREIGN KEY (ano_ordem_compra, numero_ordem_compra)
        REFERENCES kavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS ix_caixa_conferida_oc
    ON kavro_mat.caixa_conferida (ano_ordem_compra, numero_ordem_compra, id_conferencia_fisica_oc);
CREATE INDEX IF NOT EXISTS ix_caixa_conferida_conferencia
    ON kavro_mat.caixa_conferida (id_conferencia_fisica_oc);

CREATE TABLE IF NOT EXISTS kavro_mat.caixa_impressa (
    codigo_empresa           numeric(4)    NOT NULL
                             CONSTRAINT fk_caixa_impressa_empresa REFERENCES kavro_fis.empresa (codigo_empresa),
    numero_caixa_normalizado varchar(30)   NOT NULL,
    numero_caixa             varchar(30)   NOT NULL,
    ano_ordem_compra         numeric(4)    NOT NULL,
    numero_ordem_compra      numeric(8)    NOT NULL,
    id_conferencia_fisica_oc numeric(10),
    codigo_material          numeric(10)   NOT NULL,
    quantidade               numeric(10)   NOT NULL,
    estacao                  varchar(60),
    usuario                  varchar(128)  DEFAULT session_user NOT NULL,
    data_impressao           timestamp(0)  DEFAULT kavro.sysdate() NOT NULL,
    CONSTRAINT pk_caixa_impressa PRIMARY KEY (codigo_empresa, numero_caixa_normalizado),
    CONSTRAINT fk_caixa_impressa_oc FOREIGN KEY (ano_ordem_compra, numero_ordem_compra)
        REFERENCES kavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra) ON DELETE CASCADE
);

-- Clerks read and write boxes as their statements do: a box read is added and taken back, a box
-- printed is only added.
REVOKE ALL ON kavro_mat.caixa_conferida, kavro_mat.caixa_impressa FROM kavro_user;
GRANT SELECT, INSERT, DELETE ON kavro_mat.caixa_conferida TO kavro_user;
GRANT SELECT, INSERT ON kavro_mat.caixa_impressa TO kavro_user;
