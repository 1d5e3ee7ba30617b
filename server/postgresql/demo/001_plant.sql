-- Demo plant: companies, who may work with them, units, materials, suppliers and delivery places.
-- Running it again updates the same rows. The size factor of the demo (a session setting,
-- cf.demo_factor, default 1) does not change this part.

INSERT INTO kavro_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cnpj) VALUES
    (1, 'Frigorífico Kavro S.A. - Matriz', 'Kavro Matriz', '12.345.678/0001-90'),
    (2, 'Frigorífico Kavro S.A. - Filial Sul', 'Kavro Sul', '12.345.678/0002-71'),
    (3, 'Kavro Centro de Distribuição Ltda.', 'Kavro CD', '98.765.432/0001-10')
ON CONFLICT (codigo_empresa) DO UPDATE
   SET razao_social = EXCLUDED.razao_social, nome_fantasia = EXCLUDED.nome_fantasia, cnpj = EXCLUDED.cnpj;

-- The demo login: a user of the library that may work with the two plants, not with the
-- distribution centre. On the private cluster it signs in over the socket without a password.
-- Roles belong to the whole cluster: another database may be creating the same role right now.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kavro_demo') THEN
        BEGIN
            CREATE ROLE kavro_demo LOGIN;
        EXCEPTION
            WHEN duplicate_object OR unique_violation THEN NULL;
        END;
    END IF;
    IF NOT pg_has_role('kavro_demo', 'kavro_user', 'MEMBER') THEN
        BEGIN
            GRANT kavro_user TO kavro_demo;
        EXCEPTION
            WHEN duplicate_object OR unique_violation OR internal_error THEN NULL;
        END;
    END IF;
END
$$;

INSERT INTO kavro.usuario_empresa (usuario, codigo_empresa) VALUES
    ('kavro_demo', 1), ('kavro_demo', 2),
    ('postgres', 1), ('postgres', 2), ('postgres', 3)
ON CONFLICT ON CONSTRAINT pk_usuario_empresa DO NOTHING;

INSERT INTO kavro_mat.unidade_medida (codigo_unidade_medida, descricao) VALUES
    ('UN', 'Unidade'), ('KG', 'Quilograma'), ('CX', 'Caixa'), ('L', 'Litro'),
    ('M', 'Metro'), ('PC', 'Pacote'), ('RL', 'Rolo'), ('PR', 'Par')
ON CONFLICT (codigo_unidade_medida) DO UPDATE SET descricao = EXCLUDED.descricao;

INSERT INTO kavro_mat.material (codigo_material, nome, codigo_unidade_medida) VALUES
    (1001, 'CAIXA DE PAPELAO ONDULADO 60X40X20', 'UN'),
    (1002, 'FILME STRETCH 500MM X 25MICRA', 'RL'),
    (1003, 'ETIQUETA TERMICA 100X150', 'RL'),
    (1004, 'SAL REFINADO IODADO', 'KG'),
    (1005, 'LUVA NITRILICA AZUL', 'PR'),
    (1006, 'BOTA DE PVC BRANCA CANO LONGO', 'PR'),
    (1007, 'DETERGENTE ALCALINO CLORADO', 'L'),
    (1008, 'SACO PLASTICO 40X60', 'PC'),
    (1009, 'BANDEJA DE ISOPOR B-4', 'CX'),
    (1010, 'FITA ADESIVA TRANSPARENTE 48MM', 'RL'),
    (1011, 'GANCHO INOX PARA CARCACA', 'UN'),
    (1012, 'TOUCA DESCARTAVEL', 'PC'),
    (1013, 'AVENTAL DE PVC BRANCO', 'UN'),
    (1014, 'OLEO LUBRIFICANTE GRAU ALIMENTICIO', 'L'),
    (1015, 'ALCOOL 70%', 'L'),
    (1016, 'NITRITO DE SODIO', 'KG'),
    (1017, 'TRIPA NATURAL SUINA', 'M'),
    (1018, 'CONDIMENTO PARA LINGUICA', 'KG'),
    (1019, 'PALLET PBR 1,00X1,20', 'UN'),
    (1020, 'LACRE PLASTICO NUMERADO', 'PC')
ON CONFLICT (codigo_material) DO UPDATE
   SET nome = EXCLUDED.nome, codigo_unidade_medida = EXCLUDED.codigo_unidade_medida;

-- Suppliers 5001 to 5012 are the demo's: their orders and invoices belong to the demo.
INSERT INTO kavro_mat.fornecedor (codigo_fornecedor, razao_social, nome_fantasia, cnpj_cpf) VALUES
    (5001, 'Embalagens Paraná Ltda.', 'Emb. Paraná', '01.111.111/0001-01'),
    (5002, 'Plásticos Vale do Itajaí S.A.', 'Plast Vale', '02.222.222/0001-02'),
    (5003, 'Química Limpa Higienização Ltda.', 'Química Limpa', '03.333.333/0001-03'),
    (5004, 'Sal Mossoró Comércio de Sal Ltda.', 'Sal Mossoró', '04.444.444/0001-04'),
    (5005, 'EPI Seguro Equipamentos Ltda.', 'EPI Seguro', '05.555.555/0001-05'),
    (5006, 'Condimentos Bom Sabor Ltda.', 'Bom Sabor', '06.666.666/0001-06'),
    (5007, 'Tripas do Sul Comércio Ltda.', 'Tripas do Sul', '07.777.777/0001-07'),
    (5008, 'Etiquetas Rápidas Indústria Gráfica Ltda.', 'Etiq. Rápidas', '08.888.888/0001-08'),
    (5009, 'Inox Forte Metalúrgica Ltda.', 'Inox Forte', '09.999.999/0001-09'),
    (5010, 'Pallets Brasil Madeiras Ltda.', 'Pallets Brasil', '10.101.010/0001-10'),
    (5011, 'Lubrificantes Alimentícios Ltda.', 'Lubrifood', '11.111.110/0001-11'),
    (5012, 'Distribuidora Central de Suprimentos Ltda.', 'Dist. Central', '12.121.212/0001-12')
ON CONFLICT (codigo_fornecedor) DO UPDATE
   SET razao_social = EXCLUDED.razao_social, nome_fantasia = EXCLUDED.nome_fantasia, cnpj_cpf = EXCLUDED.cnpj_cpf;

-- Two delivery places per company: 2c-1 and 2c.
INSERT INTO kavro_mat.local_entrega (sequencial_local_entrega, descricao_local, codigo_empresa) VALUES
    (1, 'ALMOXARIFADO CENTRAL - MATRIZ', 1),
    (2, 'DOCA DE RECEBIMENTO 2 - MATRIZ', 1),
    (3, 'ALMOXARIFADO - FILIAL SUL', 2),
    (4, 'CAMARA DE INSUMOS - FILIAL SUL', 2),
    (5, 'DEPOSITO GERAL - CD', 3),
    (6, 'DOCA 5 - CD', 3)
ON CONFLICT (sequencial_local_entrega) DO UPDATE
   SET descricao_local = EXCLUDED.descricao_local, codigo_empresa = EXCLUDED.codigo_empresa;
SELECT setval('kavro_mat.sq_local_entrega',
              GREATEST((SELECT max(sequencial_local_entrega) FROM kavro_mat.local_entrega)::bigint,
                       (SELECT last_value FROM kavro_mat.sq_local_entrega)));
