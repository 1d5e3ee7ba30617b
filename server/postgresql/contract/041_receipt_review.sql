-- What a count may differ from its order. Each company has a receiving tolerance: the percentage
-- by which a material may be received over what is still to receive on its order (no row: 0). A
-- count beyond it is closed only once a user with the role kavro_excesso_recebimento has confirmed
-- it; the confirmation of every such material is recorded with that user and the server's time,
-- which the database itself fills in (a session cannot write them, nor confirm without the role).
-- The tolerance is maintained by IT: the library's users read it.

CREATE TABLE IF NOT EXISTS kavro_mat.parametro_recebimento (
    codigo_empresa     numeric(4)   CONSTRAINT pk_parametro_recebimento PRIMARY KEY
                                    CONSTRAINT fk_parametro_recebimento_empresa REFERENCES kavro_fis.empresa (codigo_empresa),
    tolerancia_excesso numeric(5,2) DEFAULT 0 NOT NULL
                                    CONSTRAINT ck_parametro_recebimento_tolerancia CHECK (tolerancia_excesso >= 0)
);

CREATE TABLE IF NOT EXISTS kavro_mat.recebimento_excesso (
    id_recebimento_excesso   bigint GENERATED ALWAYS AS IDENTITY CONSTRAINT pk_recebimento_excesso PRIMARY KEY,
    ano_ordem_compra         numeric(4)    NOT NULL,
    numero_ordem_compra      numeric(8)    NOT NULL,
    id_conferencia_fisica_oc numeric(10),  -- the purchase check; NULL for a redispatch
    codigo_material          numeric(10)   NOT NULL
                             CONSTRAINT fk_recebimento_excesso_material REFERENCES kavro_mat.material (codigo_material),
    quantidade_pedida        numeric(15,4) NOT NULL,
    quantidade_recebida      numeric(15,4) NOT NULL,
    quantidade_conferida     numeric(15,4) NOT NULL,
    tolerancia_excesso       numeric(5,2)  NOT NULL,
    usuario                  varchar(128)  DEFAULT session_user NOT NULL,
    data_confirmacao         timestamp(0)  DEFAULT kavro.sysdate() NOT NULL,
    CONSTRAINT fk_recebimento_excesso_oc FOREIGN KEY (ano_ordem_compra, numero_ordem_compra)
        REFERENCES kavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra)
);
CREATE INDEX IF NOT EXISTS ix_recebimento_excesso_oc
    ON kavro_mat.recebimento_excesso (ano_ordem_compra, numero_ordem_compra);

-- The right to confirm: a role of the whole cluster (another database may be creating it now).
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kavro_excesso_recebimento') THEN
        BEGIN
            CREATE ROLE kavro_excesso_recebimento NOLOGIN;
        EXCEPTION
            WHEN duplicate_object OR unique_violation THEN NULL;
        END;
    END IF;
END
$$;

-- Who confirmed and when are the session's login and the server's clock, whatever the statement
-- says; a login without the role confirms nothing; a confirmation is never changed or removed.
CREATE OR REPLACE FUNCTION kavro_mat.recebimento_excesso_confirma() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP <> 'INSERT' THEN
        RAISE EXCEPTION 'Uma confirmação de recebimento acima da tolerância não pode ser alterada nem excluída.'
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF NOT pg_has_role(session_user, 'kavro_excesso_recebimento', 'MEMBER') THEN
        RAISE EXCEPTION 'O usuário % não tem permissão para confirmar recebimento acima da tolerância.', session_user
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    NEW.usuario := session_user;
    NEW.data_confirmacao := kavro.sysdate();
    RETURN NEW;
END
$$;

DROP TRIGGER IF EXISTS recebimento_excesso_confirma ON kavro_mat.recebimento_excesso;
CREATE TRIGGER recebimento_excesso_confirma BEFORE INSERT OR UPDATE OR DELETE ON kavro_mat.recebimento_excesso
    FOR EACH ROW EXECUTE FUNCTION kavro_mat.recebimento_excesso_confirma();

REVOKE ALL ON kavro_mat.parametro_recebimento, kavro_mat.recebimento_excesso FROM kavro_user;
GRANT SELECT ON kavro_mat.parametro_recebimento TO kavro_user;
GRANT SELECT, INSERT ON kavro_mat.recebimento_excesso TO kavro_user;
