-- Material labels of the demo plant: the box numbers of companies 1 and 2, a template layout (ZPL for
-- 203 and 300 dpi) for company 1 and an export layout for company 2, and the barcode of every demo
-- material. Materials sold by the unit (hooks, pallets, seals) take a simple barcode: one piece per
-- label. The closed checks of the demo hold counted items ready to label.

INSERT INTO kavro_pcp.linha_producao (id_linha_producao, descricao, codigo_empresa, codigo_fabrica)
VALUES (0, 'RECEBIMENTO DE MATERIAIS', 1, '3')
ON CONFLICT (id_linha_producao) DO UPDATE
   SET descricao = EXCLUDED.descricao, codigo_empresa = EXCLUDED.codigo_empresa,
       codigo_fabrica = EXCLUDED.codigo_fabrica;

-- A box number takes the picture of the company that owns the label's production line. The label
-- form prints every material label on line 0, the receiving line of company 1: the labels of both
-- companies carry 'CX' numbers. A picture of company 2 would serve no label (company 2 has no
-- production line of its own): an older demo's is removed.
INSERT INTO kavro_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa) VALUES
    (1, '''CX''000000', 0)
ON CONFLICT (codigo_empresa) DO UPDATE
   SET formato_numero_caixa = EXCLUDED.formato_numero_caixa, imprime_empresa = EXCLUDED.imprime_empresa;
DELETE FROM kavro_pcp.parametro_numero_etiqueta p
 WHERE NOT EXISTS (SELECT 1 FROM kavro_pcp.linha_producao l WHERE l.codigo_empresa = p.codigo_empresa);

-- The label's data: the material, the quantity of the box and the barcode "(2)<material>(Q)<quantity>".
-- The quantity, the product and the box number are parameters (the label form tries the statement
-- with them, the box number empty); the box number follows "(C)" in the barcode, so that a box read
-- by a scanner is told from another.
INSERT INTO kavro_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, id_idioma,
                                  layout_etiqueta, layout_etiqueta_300dpi)
VALUES (9001, 'ETIQUETA DE MATERIAL 100X50',
$sql$SELECT CAST(:CODIGO_PRODUTO AS varchar(20)) AS CODIGO, coalesce(m.nome, ' ') AS NOME,
       coalesce(m.codigo_unidade_medida, ' ') AS UNIDADE, :QUANTIDADE AS QUANTIDADE,
       concat('(2)', CAST(:CODIGO_PRODUTO AS varchar(20)), '(Q)', :QUANTIDADE, '(C)',
              CAST(:NUMERO_CAIXA AS varchar(30))) AS codigo_barras
  FROM kavro.dual
  LEFT JOIN kavro_mat.material m ON CAST(m.codigo_material AS varchar(20)) = CAST(:CODIGO_PRODUTO AS varchar(20))$sql$,
    1, 1, 1,
$zpl$^XA
^CI28
^PW800
^LL400
^FO16,16^GB768,368,3^FS
^FO40,36^A0N,34,34^FD<<NOME>>^FS
^FO40,84^A0N,28,28^FDMaterial <<CODIGO>>^FS
^FO420,84^A0N,28,28^FDQuantidade: <<QUANTIDADE>> <<UNIDADE>>^FS
^FO40,136^BY2^BCN,110,Y,N,N^FD<<CODIGO_BARRAS>>^FS
^FO660,150^BQN,2,4^FDQA,<<CODIGO_BARRAS>>^FS
^FO40,330^A0N,22,22^FDKAVRO - RECEBIMENTO DE MATERIAIS^FS
^XZ$zpl$,
$zpl$^XA
^CI28
^PW1200
^LL600
^FO24,24^GB1152,552,4^FS
^FO60,54^A0N,51,51^FD<<NOME>>^FS
^FO60,126^A0N,42,42^FDMaterial <<CODIGO>>^FS
^FO630,126^A0N,42,42^FDQuantidade: <<QUANTIDADE>> <<UNIDADE>>^FS
^FO60,204^BY3^BCN,165,Y,N,N^FD<<CODIGO_BARRAS>>^FS
^FO1012,225^BQN,2,5^FDQA,<<CODIGO_BARRAS>>^FS
^FO60,495^A0N,33,33^FDKAVRO - RECEBIMENTO DE MATERIAIS^FS
^XZ$zpl$)
ON CONFLICT (id_layout_exp) DO UPDATE
   SET descricao = EXCLUDED.descricao, sql = EXCLUDED.sql, ativo = EXCLUDED.ativo,
       novo_layout = EXCLUDED.novo_layout, id_idioma = EXCLUDED.id_idioma,
       layout_etiqueta = EXCLUDED.layout_etiqueta, layout_etiqueta_300dpi = EXCLUDED.layout_etiqueta_300dpi;

-- Company 2 prints the same data through an export layout: a text file of three lines per label.
INSERT INTO kavro_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, id_idioma)
SELECT 9002, 'ETIQUETA DE MATERIAL (ARQUIVO TEXTO)', sql, 1, 0, 1 FROM kavro_ven.layout_exp WHERE id_layout_exp = 9001
ON CONFLICT (id_layout_exp) DO UPDATE
   SET descricao = EXCLUDED.descricao, sql = EXCLUDED.sql, ativo = EXCLUDED.ativo,
       novo_layout = EXCLUDED.novo_layout, id_idioma = EXCLUDED.id_idioma;

DELETE FROM kavro_ven.layout_exp_campo
 WHERE id_layout_exp_registro IN (SELECT id_layout_exp_registro FROM kavro_ven.layout_exp_registro
                                   WHERE id_layout_exp = 9002);
DELETE FROM kavro_ven.layout_exp_registro WHERE id_layout_exp = 9002;
INSERT INTO kavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) VALUES
    (900201, 9002, 1, 0),
    (900202, 9002, 2, 0),
    (900203, 9002, 3, 0);
INSERT INTO kavro_ven.layout_exp_campo
       (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, formato, tamanho, conteudo, nome, elimina_espaco_vazio)
VALUES (90020101, 900201, 1, 'T', NULL, NULL, 'MATERIAL ', 'rotulo', 0),
       (90020102, 900201, 2, 'V', NULL, NULL, 'CODIGO', 'codigo', 0),
       (90020103, 900201, 3, 'T', NULL, NULL, ' - ', 'separador', 0),
       (90020104, 900201, 4, 'V', NULL, NULL, 'NOME', 'nome', 0),
       (90020201, 900202, 1, 'T', NULL, NULL, 'QUANTIDADE ', 'rotulo', 0),
       (90020202, 900202, 2, 'V', 'FM999990', NULL, 'QUANTIDADE', 'quantidade', 1),
       (90020301, 900203, 1, 'V', NULL, NULL, 'CODIGO_BARRAS', 'codigo_barras', 0);

INSERT INTO kavro_mat.parametro_materiais (codigo_empresa, id_layout_etq_material) VALUES
    (1, 9001),
    (2, 9002)
ON CONFLICT (codigo_empresa) DO UPDATE SET id_layout_etq_material = EXCLUDED.id_layout_etq_material;

INSERT INTO kavro_mat.material_saida_codbarras (codigo_material, codigo_empresa, tipo_codigo_barra, codigo_barras)
SELECT m.codigo_material, e.codigo_empresa,
       CASE WHEN m.codigo_material IN (1011, 1019, 1020) THEN 0 ELSE 1 END,
       CASE WHEN m.codigo_material IN (1011, 1019, 1020) THEN CAST(m.codigo_material AS varchar(20))
            ELSE '(2)' || m.codigo_material || '(Q)' END
  FROM kavro_mat.material m
 CROSS JOIN (SELECT codigo_empresa FROM kavro_fis.empresa WHERE codigo_empresa IN (1, 2)) e
 WHERE m.codigo_material BETWEEN 1001 AND 1020
ON CONFLICT (codigo_material, codigo_empresa) DO UPDATE
   SET tipo_codigo_barra = EXCLUDED.tipo_codigo_barra, codigo_barras = EXCLUDED.codigo_barras;
