-- The changes these scripts know, in the order they are applied, each with the SHA-256 of its file
-- (sha256sum contract/NNN_name.sql): the table kavro-db.sql applies and status.sql reports, held in
-- KAVRO.VERSAO_ESQUEMA_CONHECIDA for this session. A change applied to a database with another
-- SHA-256 was changed after it was applied, and the database is refused.
--
-- Adding a change: put the file in contract/ under the name its PostgreSQL counterpart has, add its
-- line here and its "@@aplica.sql" line in kavro-db.sql, both in name order; the test of the
-- database installer holds both to the folder.
DELETE FROM kavro.versao_esquema_conhecida;
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (1, 'contract/001_schemas.sql', '6c337806f1989f31722ea210bc7a2e12d9bdeee0a7165ed80c0401a06a666c50');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (2, 'contract/002_clock.sql', '6b1257757cc74dfee4ec1d922581a4bbf13357cd36275d2bd0b7f9da5d697c42');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (3, 'contract/003_session.sql', 'b119358054a6fa3315fe8048b17f27ec3d332054bffb609776277c164b2f5898');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (4, 'contract/004_company.sql', '09a3dff45bbbabd6f09c6ebbc9a6c36f8c6834f44a2d72844dd4cfc9ec3b807f');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (5, 'contract/005_layout_exp.sql', '5e8a062c617c899d6eae72ef74d4d6264dc2166fb98d38660b22153913630ba9');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (6, 'contract/006_sequences.sql', '38b0cb93f13ef48ac383d16c758c0cd561f57d86c021ea4c1c484f23ffbcd16c');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (7, 'contract/010_supply_check.sql', '12cbc59dd3f0354246e87a411a902046c8fec4ea2d9e23e0a1ba7ed9cdf29c1d');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (8, 'contract/011_supply_check_routines.sql', '1624e800a746cc90201cb5469595f0d7e06a0d14f872d01a47e502a445c1e026');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (9, 'contract/012_company_permission.sql', '87ee7d87fda9c19bb2b8a6b8dfcf4498b8a9a60ae415cc05d1e341e8fdd7bfb9');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (10, 'contract/013_error_messages.sql', '2368e386a839a103a7144b6103bb0a8b4cac091ea0f5a8209d7201a3b3df98ce');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (11, 'contract/014_accounting_inconsistencies.sql', '851a3a2c4ba3366936e2e20beea63866e1aa281bddaddcfc739651e1cab49829');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (12, 'contract/020_label_engine.sql', 'c14c8687de76e3e6d89fb0f58686d2a481bef30d88c12e7b2207645de826c80d');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (13, 'contract/021_material_labels.sql', '5297ef22e3fa25b6a1c2f51aae60229e2e67ad3a5b1ebc8c467643edda66cb62');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (14, 'contract/021_production_steps.sql', '11184f54d6391034bc70557718f05e10a82e24ae97ca2347b8d99fbfdfafbd7f');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (15, 'contract/030_session_privacy.sql', '09fb69a5fdb11d0366a14279ddd42dcf1f3d73a8545b0a86185fe5a2bc219efb');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (16, 'contract/040_supplier_codes.sql', '8ee2ed6f26fb665fbd5581c682edf0007603733a5b2a54ec1c448b1b2566fbca');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (17, 'contract/041_receipt_review.sql', '2b658d7f4266fd3fb544466749851b59992ca59ed3a3adfaea6b20886ed252c1');
INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (18, 'contract/042_reprint_reasons.sql', '89e179016b970c005e876c059266e0ff8161bc9e4f6acfaa908f28e8d8633ef2');
COMMIT;
