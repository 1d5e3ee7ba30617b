-- Second copies of labels: the reasons a label is printed again (a list the operator chooses from,
-- kept by the plant; these are the usual ones), and the box number on every second-copy record, so
-- that the record names its box also when the box has no entry lot (the material labels of the
-- supply check create none).

CREATE TABLE IF NOT EXISTS kavro_pcp.motivo_segunda_via (
    id_motivo_segunda_via numeric(10)  CONSTRAINT pk_motivo_segunda_via PRIMARY KEY,
    descricao             varchar(60)  NOT NULL,
    ativo                 numeric(1)   DEFAULT 1 NOT NULL
                          CONSTRAINT ck_motivo_segunda_via_ativo CHECK (ativo IN (0, 1))
);

INSERT INTO kavro_pcp.motivo_segunda_via (id_motivo_segunda_via, descricao) VALUES
    (1, 'ETIQUETA DANIFICADA'),
    (2, 'ETIQUETA ILEGÍVEL'),
    (3, 'ETIQUETA EXTRAVIADA'),
    (4, 'FALHA NA IMPRESSÃO')
ON CONFLICT (id_motivo_segunda_via) DO NOTHING;

ALTER TABLE kavro_pcp.segunda_via ADD COLUMN IF NOT EXISTS numero_caixa varchar(30);

GRANT SELECT, INSERT, UPDATE, DELETE ON kavro_pcp.motivo_segunda_via TO kavro_user;
