-- The user's message for a technical error text (what the error dialog shows).
--
-- kavro.mensagem_erro_conhecida lists the known technical errors, each with its Portuguese message.
-- TIPO says how PADRAO (a regular expression) is looked for in the error text:
--   'RESTRICAO'        the name of a constraint (primary or unique key, foreign key, check), found
--                      as a whole word without regard to case: "pk_x", "KAVRO_MAT.PK_X", ...
--   'CODIGO_APLICACAO' an error code raised by the product's own routines ("P0001", "ORA-20001"),
--                      found as a whole token, case included
--   'CODIGO_ERRO'      a database error code: a SQLSTATE ("23505") or an Oracle code
--                      ("ORA-00001"), found as a whole token, case included
-- A constraint wins over an application code, which wins over a database error code; among rows of
-- one kind, the one found first in the text wins (the error itself comes before what it quotes).
-- In MENSAGEM the mark <MENSAGEM> stands for the error's own message: the first line of the text
-- without severity and code ("ERROR:  P0001: Ordem de Compra não aprovada." gives "Ordem de Compra
-- não aprovada."), which is what an application error has to say to the user.
-- A text that matches no active row gets a general message.
--
-- Texts come as the library passes them, for example
--   ERROR:  23505: duplicate key value violates unique constraint "pk_x"
--   DETAIL:  Key (id)=(1) already exists.
-- or, from Oracle, "ORA-00001: unique constraint (KAVRO_MAT.PK_X) violated".

CREATE TABLE IF NOT EXISTS kavro.mensagem_erro_conhecida (
    tipo     varchar(20)   NOT NULL
             CONSTRAINT ck_mensagem_erro_conhecida_tipo CHECK (tipo IN ('RESTRICAO', 'CODIGO_APLICACAO', 'CODIGO_ERRO')),
    padrao   varchar(200)  NOT NULL,
    mensagem varchar(2000) NOT NULL,
    ativo    varchar(1)    DEFAULT 'S' NOT NULL,
    CONSTRAINT pk_mensagem_erro_conhecida PRIMARY KEY (tipo, padrao)
);

-- Known errors. Rows already present keep their message (it may have been adjusted on site).
INSERT INTO kavro.mensagem_erro_conhecida (tipo, padrao, mensagem) VALUES
    -- application errors: the routine's own text is the message
    ('CODIGO_APLICACAO', 'P0001', '<MENSAGEM>'),
    ('CODIGO_APLICACAO', 'ORA-20[0-9]{3}', '<MENSAGEM>'),
    -- database errors (SQLSTATE)
    ('CODIGO_ERRO', '23505', 'Este registro já existe e não pode ser gravado em duplicidade.'),
    ('CODIGO_ERRO', '23503', 'Operação não permitida: o registro está relacionado a outro registro (inexistente ou que ainda o utiliza).'),
    ('CODIGO_ERRO', '23502', 'Uma informação obrigatória não foi preenchida.'),
    ('CODIGO_ERRO', '23514', 'Um valor informado não é permitido.'),
    ('CODIGO_ERRO', '22001', 'Um texto informado é maior do que o campo permite.'),
    ('CODIGO_ERRO', '22003', 'Um número informado está fora da faixa permitida.'),
    ('CODIGO_ERRO', '22P02', 'Um valor informado não está no formato esperado.'),
    ('CODIGO_ERRO', '22007', 'Data ou hora em formato inválido.'),
    ('CODIGO_ERRO', '22008', 'Data ou hora fora da faixa permitida.'),
    ('CODIGO_ERRO', '21000', 'Mais de um registro encontrado onde se esperava apenas um. Verifique os dados informados.'),
    ('CODIGO_ERRO', '40001', 'O registro foi alterado por outro usuário ao mesmo tempo. Tente novamente.'),
    ('CODIGO_ERRO', '40P01', 'O registro foi alterado por outro usuário ao mesmo tempo. Tente novamente.'),
    ('CODIGO_ERRO', '55P03', 'O registro está bloqueado por outro usuário. Tente novamente em instantes.'),
    ('CODIGO_ERRO', '42501', 'Usuário sem permissão para esta operação.'),
    ('CODIGO_ERRO', '57014', 'A operação foi cancelada.'),
    ('CODIGO_ERRO', '08000', 'A conexão com o banco de dados foi perdida.'),
    ('CODIGO_ERRO', '08003', 'A conexão com o banco de dados foi perdida.'),
    ('CODIGO_ERRO', '08006', 'A conexão com o banco de dados foi perdida.'),
    ('CODIGO_ERRO', '42P01', 'Objeto do banco de dados não encontrado. Verifique a versão do banco de dados.'),
    ('CODIGO_ERRO', '42883', 'Rotina do banco de dados não encontrada. Verifique a versão do banco de dados.'),
    -- the same errors as Oracle reports them
    ('CODIGO_ERRO', 'ORA-00001', 'Este registro já existe e não pode ser gravado em duplicidade.'),
    ('CODIGO_ERRO', 'ORA-02291', 'Operação não permitida: o registro faz referência a um registro inexistente.'),
    ('CODIGO_ERRO', 'ORA-02292', 'Operação não permitida: o registro ainda é utilizado por outro registro.'),
    ('CODIGO_ERRO', 'ORA-01400', 'Uma informação obrigatória não foi preenchida.'),
    ('CODIGO_ERRO', 'ORA-02290', 'Um valor informado não é permitido.'),
    ('CODIGO_ERRO', 'ORA-12899', 'Um texto informado é maior do que o campo permite.'),
    ('CODIGO_ERRO', 'ORA-01438', 'Um número informado está fora da faixa permitida.'),
    ('CODIGO_ERRO', 'ORA-01722', 'Um valor informado não está no formato esperado.'),
    ('CODIGO_ERRO', 'ORA-01427', 'Mais de um registro encontrado onde se esperava apenas um. Verifique os dados informados.'),
    ('CODIGO_ERRO', 'ORA-00060', 'O registro foi alterado por outro usuário ao mesmo tempo. Tente novamente.'),
    ('CODIGO_ERRO', 'ORA-00054', 'O registro está bloqueado por outro usuário. Tente novamente em instantes.'),
    ('CODIGO_ERRO', 'ORA-01031', 'Usuário sem permissão para esta operação.'),
    ('CODIGO_ERRO', 'ORA-03113', 'A conexão com o banco de dados foi perdida.'),
    ('CODIGO_ERRO', 'ORA-03114', 'A conexão com o banco de dados foi perdida.'),
    ('CODIGO_ERRO', 'ORA-00942', 'Objeto do banco de dados não encontrado. Verifique a versão do banco de dados.'),
    -- constraints of the check data model
    ('RESTRICAO', 'pk_ordem_compra', 'Já existe uma Ordem de Compra com este ano e número.'),
    ('RESTRICAO', 'uk_item_conferencia_fisica_oc', 'Este material já consta na Conferência Física.'),
    ('RESTRICAO', 'uk_ordem_compra_redespacho', 'Este material já consta no Redespacho desta Ordem de Compra.'),
    ('RESTRICAO', 'fk_conferencia_fisica_oc_nota', 'A Nota de Entrada informada não existe.'),
    ('RESTRICAO', 'fk_conferencia_fisica_oc_oc', 'Operação não permitida: a Ordem de Compra possui Conferência Física.'),
    ('RESTRICAO', 'fk_item_conferencia_fisica_oc_mat', 'O material informado não está cadastrado.'),
    ('RESTRICAO', 'fk_ordem_compra_redespacho_mat', 'O material informado não está cadastrado.'),
    ('RESTRICAO', 'fk_ordem_compra_fornecedor', 'Operação não permitida: fornecedor não cadastrado ou ainda utilizado em Ordens de Compra.'),
    ('RESTRICAO', 'fk_usuario_empresa_empresa', 'Empresa não cadastrada.')
ON CONFLICT ON CONSTRAINT pk_mensagem_erro_conhecida DO NOTHING;

-- The error's own message: the first line without severity and codes.
CREATE OR REPLACE FUNCTION kavro.pkg_erro_mensagem_propria(p_erro text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT btrim(regexp_replace(regexp_replace(regexp_replace(split_part(COALESCE(p_erro, ''), E'\n', 1),
               '^\s*(ERROR|ERRO|FATAL|PANIC|WARNING):\s*', ''),
               '^[0-9A-Z]{5}:\s*', ''),
               '^ORA-[0-9]{5}:\s*', ''));
$$;

-- The user's message for a technical error text.
CREATE OR REPLACE FUNCTION kavro.pkg_erro_mensagem_erro(p_erro text) RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, kavro AS $$
DECLARE
    c_geral CONSTANT text := 'Ocorreu um erro inesperado. Copie as informações técnicas e envie ao suporte.';
    v_texto text := COALESCE(p_erro, '');
    v_mensagem text;
    v_propria text;
BEGIN
    IF btrim(v_texto) = '' THEN
        RETURN c_geral;
    END IF;

    SELECT c.mensagem INTO v_mensagem
      FROM (SELECT m.mensagem,
                   CASE m.tipo WHEN 'RESTRICAO' THEN 1 WHEN 'CODIGO_APLICACAO' THEN 2 ELSE 3 END AS prioridade,
                   CASE m.tipo
                     WHEN 'RESTRICAO' THEN regexp_instr(v_texto, '\m' || m.padrao || '\M', 1, 1, 0, 'i')
                     ELSE regexp_instr(v_texto, '(^|[^[:alnum:]-])' || m.padrao || '($|[^[:alnum:]])')
                   END AS posicao
              FROM kavro.mensagem_erro_conhecida m
             WHERE m.ativo = 'S') c
     WHERE c.posicao > 0
     ORDER BY c.prioridade, c.posicao
     LIMIT 1;

    IF v_mensagem IS NULL THEN
        RETURN c_geral;
    END IF;
    IF position('<MENSAGEM>' IN v_mensagem) > 0 THEN
        v_propria := kavro.pkg_erro_mensagem_propria(v_texto);
        IF v_propria = '' THEN
            RETURN c_geral;
        END IF;
        v_mensagem := replace(v_mensagem, '<MENSAGEM>', v_propria);
    END IF;
    RETURN v_mensagem;
END
$$;

REVOKE INSERT, UPDATE, DELETE ON kavro.mensagem_erro_conhecida FROM kavro_user;
GRANT SELECT ON kavro.mensagem_erro_conhecida TO kavro_user;
GRANT EXECUTE ON FUNCTION kavro.pkg_erro_mensagem_erro(text), kavro.pkg_erro_mensagem_propria(text) TO kavro_user;
