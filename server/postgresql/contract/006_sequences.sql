-- Sequences the label engine draws its numbers from.
CREATE SEQUENCE IF NOT EXISTS kavro_pcp.sq_numero_caixa;
CREATE SEQUENCE IF NOT EXISTS kavro_pcp.sq_lote_entrada;
CREATE SEQUENCE IF NOT EXISTS kavro_pcp.sq_lote_entrada_lote_abate;
CREATE SEQUENCE IF NOT EXISTS kavro_pcp.sq_producao_automatica;
GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA kavro_pcp TO kavro_user;
