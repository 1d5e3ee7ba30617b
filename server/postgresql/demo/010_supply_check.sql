-- Demo purchase orders around today, with their items, deliveries, physical checks, entry
-- invoices and redispatch counts, in every situation the check screen knows.
--
-- Size: 300 orders at factor 1 and 1000 more for every further step of the factor (about 100,000
-- at factor 100). The factor is the session setting cf.demo_factor (default 1).
--
-- The demo's orders are those numbered from 90000001 on (order i has number 90000000 + i, in the
-- current year); its invoices are those of its suppliers 5001 to 5012. Both are deleted and made
-- again on every run, so the rows are always the same ones, placed around the current date. IDs
-- come from the sequences, in order.
--
-- Order i (the patterns are independent of each other, so that every combination occurs):
--   company        1 for i mod 10 < 6, 2 for 6 and 7, 3 for 8 and 9
--   expected date  today when i mod 3 = 0, else today + (i mod 11) - 5 days; at 14:30 instead of
--                  midnight when i mod 37 = 5
--   approved       not when i mod 13 = 0
--   redispatch     when i mod 4 = 1, its situation by (i div 4) mod 7:
--                  NULL, 'P', 'F' closed, 'F' with only the closing user or only the closing
--                  date (alternately), 'A', 'R', 'C'
--   checks         by (i div 3) mod 8: 0 none; 1 'A'; 2 'F' with an open invoice; 3 'F' with a
--                  closed invoice; 4 'C' with a closed invoice; 5 'C' with only the closing user or
--                  only the closing date (alternately); 6 'C' with an invoice cancelled, in divergence, with a warning or denied,
--                  after an older concluded check; 7 'F' with a document typed that matches no
--                  invoice, after an older concluded check
--   process        orders i, i+1, i+2 (i mod 3 = 1) form one purchase process, except when
--                  i mod 19 = 0 (no process); written off when i mod 9 = 4
--   items          1 + i mod 4 materials; when i mod 10 = 0 the first material is on a second line
--                  too. Orders with a closed or concluded check have received everything, but
--                  odd orders only half of their first material (a partial receipt), and every
--                  closed or concluded check has its delivery recorded.

DELETE FROM kavro_mat.item_conferencia_fisica_oc WHERE numero_ordem_compra > 90000000;
DELETE FROM kavro_mat.conferencia_fisica_oc WHERE numero_ordem_compra > 90000000;
DELETE FROM kavro_mat.ordem_compra_entregue WHERE numero_ordem_compra > 90000000;
DELETE FROM kavro_mat.ordem_compra_redespacho WHERE numero_ordem_compra > 90000000;
DELETE FROM kavro_mat.item_compra WHERE numero_ordem_compra > 90000000;
DELETE FROM kavro_mat.ordem_compra WHERE numero_ordem_compra > 90000000;
DELETE FROM kavro_mat.nota_entrada n
 WHERE n.codigo_fornecedor BETWEEN 5001 AND 5012
   AND NOT EXISTS (SELECT 1 FROM kavro_mat.conferencia_fisica_oc c WHERE c.sequencial_nota_entrada = n.sequencial_nota_entrada)
   AND NOT EXISTS (SELECT 1 FROM kavro_mat.ordem_compra_entregue e WHERE e.sequencial_nota_entrada = n.sequencial_nota_entrada);

DROP TABLE IF EXISTS pg_temp.demo_oc;
DROP TABLE IF EXISTS pg_temp.demo_cf;

CREATE TEMP TABLE demo_oc AS
SELECT s.*,
       s.dia + CASE WHEN s.i % 37 = 5 THEN interval '14 hours 30 minutes' ELSE interval '0' END AS previsao,
       CASE s.kr WHEN 1 THEN 'P' WHEN 2 THEN 'F' WHEN 3 THEN 'F' WHEN 4 THEN 'A' WHEN 5 THEN 'R' WHEN 6 THEN 'C' END
           AS situacao_redespacho
  FROM (SELECT g.i,
               extract(year FROM current_date)::numeric(4) AS ano,
               (90000000 + g.i)::numeric(8) AS numero,
               (CASE WHEN g.i % 10 < 6 THEN 1 WHEN g.i % 10 < 8 THEN 2 ELSE 3 END)::numeric(4) AS empresa,
               (5001 + (g.i * 7) % 12)::numeric(8) AS fornecedor,
               (current_date + CASE WHEN g.i % 3 = 0 THEN 0 ELSE g.i % 11 - 5 END)::timestamp(0) AS dia,
               CASE WHEN g.i % 13 = 0 THEN 'N' ELSE 'S' END AS aprovado,
               CASE WHEN g.i % 4 = 1 THEN 1 ELSE 0 END AS redespacho,
               CASE WHEN g.i % 4 = 1 THEN (g.i / 4) % 7 END AS kr,
               (g.i / 3) % 8 AS kc
          FROM generate_series(1, 1000 * GREATEST(COALESCE(NULLIF(current_setting('cf.demo_factor', true), '')::integer, 1), 1) - 700) g(i)) s;
ANALYZE demo_oc;

INSERT INTO kavro_mat.ordem_compra
       (ano_ordem_compra, numero_ordem_compra, codigo_empresa, data_emissao, codigo_fornecedor, previsao_entrega,
        numero_ordem, data_faturamento, direta, observacao, sequencial_local_entrega, sequencial_transportadora,
        aprovado, redespacho, situacao_redespacho, data_chegada_redespacho, documento_redespacho,
        data_criacao, usuario_criacao, usuario_fechamento_redespacho, data_fechamento_redespacho,
        ano_processo, numero_processo, data_baixa)
SELECT o.ano, o.numero, o.empresa,
       o.dia - (5 + o.i % 20) * interval '1 day' + interval '9 hours 15 minutes',
       o.fornecedor, o.previsao,
       70000 + o.i,
       CASE WHEN o.i % 2 = 0 THEN o.dia - interval '2 days' END,
       CASE WHEN o.i % 5 = 0 THEN 'S' ELSE 'N' END,
       CASE WHEN o.i % 6 = 0 THEN 'Entregar no período da manhã.' END,
       CASE WHEN o.i % 17 = 0 THEN NULL ELSE 2 * o.empresa - 1 + o.i % 2 END,
       CASE WHEN o.i % 3 = 1 THEN 300 + o.i % 5 END,
       o.aprovado, o.redespacho, o.situacao_redespacho,
       CASE WHEN o.kr >= 2 THEN o.dia + interval '10 hours' END,
       CASE WHEN o.kr >= 2 THEN 'CT-e ' || (100000 + o.i) END,
       o.dia - (5 + o.i % 20) * interval '1 day' + interval '9 hours',
       'COMPRAS',
       CASE WHEN o.kr = 2 OR o.kr >= 4 OR (o.kr = 3 AND (o.i / 28) % 2 = 0) THEN 'RECEBIMENTO' END,
       CASE WHEN o.kr = 2 OR o.kr >= 4 OR (o.kr = 3 AND (o.i / 28) % 2 = 1) THEN o.dia END,
       CASE WHEN o.i % 19 <> 0 THEN o.ano END,
       CASE WHEN o.i % 19 <> 0 THEN 90000000 + (o.i + 2) / 3 END,
       CASE WHEN o.i % 9 = 4 THEN o.dia + interval '1 day' END
  FROM demo_oc o
 ORDER BY o.i;

INSERT INTO kavro_mat.item_compra
       (ano_ordem_compra, numero_ordem_compra, sequencial_item, codigo_material, quantidade, quantidade_recebida, valor_unitario)
SELECT l.ano, l.numero, l.j + 1, l.material, l.quantidade,
       CASE WHEN l.kc IN (0, 1) THEN 0
            WHEN l.i % 2 = 1 AND l.j = 0 THEN l.quantidade / 2
            ELSE l.quantidade END,
       round((1.5 + (l.material - 1000) * 0.75)::numeric, 4)
  FROM (SELECT o.i, o.ano, o.numero, o.kc, j.j,
               1001 + (o.i * 7 + CASE WHEN j.j = 1 + o.i % 4 THEN 0 ELSE j.j * 3 END) % 20 AS material,
               CASE WHEN j.j = 1 + o.i % 4 THEN 5 ELSE 10 * (1 + (o.i + j.j) % 9) END AS quantidade
          FROM demo_oc o
          CROSS JOIN LATERAL generate_series(0, o.i % 4 + CASE WHEN o.i % 10 = 0 THEN 1 ELSE 0 END) j(j)) l
 ORDER BY l.i, l.j;

-- Checks: slot 0 is the older concluded check of patterns 6 and 7, slot 1 the current one.
CREATE TEMP TABLE demo_cf AS
SELECT nextval('kavro_mat.sq_conferencia_fisica_oc') AS id, c.*
  FROM (SELECT o.i, o.ano, o.numero, o.empresa, o.fornecedor, o.kc, s.slot,
               CASE WHEN s.slot = 0 THEN 'C'
                    ELSE (ARRAY['A', 'F', 'F', 'C', 'C', 'C', 'F'])[o.kc] END AS situacao,
               -- closing user and date: 'S' both, 'U' only the user, 'D' only the date, 'N' none
               CASE WHEN s.slot = 0 OR o.kc IN (2, 3, 4, 6, 7) THEN 'S'
                    WHEN o.kc = 5 THEN CASE WHEN (o.i / 24) % 2 = 0 THEN 'U' ELSE 'D' END
                    ELSE 'N' END AS fechada,
               CASE WHEN s.slot = 0 THEN 'F'
                    WHEN o.kc = 2 THEN 'A'
                    WHEN o.kc IN (3, 4, 5) THEN 'F'
                    WHEN o.kc = 6 THEN (ARRAY['C', 'D', 'V', 'R'])[(o.i / 24) % 4 + 1] END AS situacao_nota,
               LEAST(o.dia, current_date::timestamp(0)) - CASE WHEN s.slot = 0 THEN interval '10 days' ELSE interval '0' END
                   + interval '7 hours 30 minutes' AS criacao
          FROM demo_oc o
          CROSS JOIN LATERAL (VALUES (0), (1)) s(slot)
         WHERE o.kc > 0
           AND (s.slot = 1 OR o.kc IN (6, 7))
         ORDER BY o.i, s.slot) c;
ALTER TABLE demo_cf ADD COLUMN id_nota numeric(10);
UPDATE demo_cf SET id_nota = nextval('kavro_mat.sq_nota_entrada') WHERE situacao_nota IS NOT NULL;
ANALYZE demo_cf;

INSERT INTO kavro_mat.nota_entrada
       (sequencial_nota_entrada, nota_entrada, serie, codigo_fornecedor, codigo_empresa, situacao, data_emissao, data_entrada, valor_total)
SELECT c.id_nota, 1000 + c.i * 10 + c.slot, '1', c.fornecedor, c.empresa, c.situacao_nota,
       c.criacao - interval '1 day', c.criacao, 100 + c.i % 900
  FROM demo_cf c
 WHERE c.id_nota IS NOT NULL
 ORDER BY c.id;

-- Open invoices not linked yet, for the checks being counted (twice the same number when
-- i mod 5 = 0, which the link refuses).
INSERT INTO kavro_mat.nota_entrada
       (sequencial_nota_entrada, nota_entrada, serie, codigo_fornecedor, codigo_empresa, situacao, data_emissao, data_entrada, valor_total)
SELECT nextval('kavro_mat.sq_nota_entrada'), n.*
  FROM (SELECT 1000 + c.i * 10 + 5, '1', c.fornecedor, c.empresa, 'A', c.criacao - interval '1 day',
               CAST(NULL AS timestamp(0)), 100 + c.i % 900
          FROM demo_cf c
          CROSS JOIN LATERAL generate_series(1, CASE WHEN c.i % 5 = 0 THEN 2 ELSE 1 END) d(d)
         WHERE c.kc = 1
         ORDER BY c.id, d.d) n;

INSERT INTO kavro_mat.conferencia_fisica_oc
       (id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, situacao, numero_nota_entrada, serie,
        sequencial_nota_entrada, usuario_criacao, data_criacao, usuario_fechamento, data_fechamento)
SELECT c.id, c.ano, c.numero, c.situacao,
       CASE WHEN c.id_nota IS NOT NULL THEN 1000 + c.i * 10 + c.slot
            WHEN c.kc = 7 THEN 1000 + c.i * 10 + 9 END,
       CASE WHEN c.id_nota IS NOT NULL THEN '1' WHEN c.kc = 7 THEN 'U' END,
       c.id_nota,
       CASE WHEN c.i % 2 = 0 THEN 'RECEBIMENTO' ELSE 'ALMOXARIFE' END,
       c.criacao,
       CASE WHEN c.fechada IN ('S', 'U') THEN 'RECEBIMENTO' END,
       CASE WHEN c.fechada IN ('S', 'D') THEN c.criacao + interval '3 hours' END
  FROM demo_cf c
 ORDER BY c.id;

INSERT INTO kavro_mat.item_conferencia_fisica_oc
       (id_item_conferencia_fisica_oc, id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, codigo_material,
        quantidade_conferida)
SELECT nextval('kavro_mat.sq_item_conferencia_fisica_oc'), m.*
  FROM (SELECT c.id, c.ano, c.numero, ic.codigo_material,
               CASE WHEN c.situacao <> 'A' THEN sum(ic.quantidade_recebida)
                    WHEN ic.codigo_material = min(ic.codigo_material) OVER (PARTITION BY c.id) THEN sum(ic.quantidade) END
          FROM demo_cf c
          JOIN kavro_mat.item_compra ic ON ic.ano_ordem_compra = c.ano AND ic.numero_ordem_compra = c.numero
         GROUP BY c.id, c.ano, c.numero, c.situacao, ic.codigo_material
         ORDER BY c.id, ic.codigo_material) m;

INSERT INTO kavro_mat.ordem_compra_entregue
       (id_ordem_compra_entregue, ano_ordem_compra, numero_ordem_compra, data_entrega, sequencial_nota_entrada)
SELECT nextval('kavro_mat.sq_ordem_compra_entregue'), e.*
  FROM (SELECT c.ano, c.numero, c.criacao, c.id_nota
          FROM demo_cf c
         WHERE c.situacao IN ('F', 'C')
         ORDER BY c.id) e;

-- Redispatch counts of the redispatches opened at least once ('P' counts the first material so far).
INSERT INTO kavro_mat.ordem_compra_redespacho
       (id_ordem_compra_redespacho, ano_ordem_compra, numero_ordem_compra, codigo_material, quantidade_conferida)
SELECT nextval('kavro_mat.sq_ordem_compra_redespacho'), r.*
  FROM (SELECT o.ano, o.numero, ic.codigo_material,
               CASE WHEN o.situacao_redespacho <> 'P' THEN sum(ic.quantidade)
                    WHEN ic.codigo_material = min(ic.codigo_material) OVER (PARTITION BY o.i) THEN sum(ic.quantidade) END
          FROM demo_oc o
          JOIN kavro_mat.item_compra ic ON ic.ano_ordem_compra = o.ano AND ic.numero_ordem_compra = o.numero
         WHERE o.situacao_redespacho IS NOT NULL
         GROUP BY o.i, o.ano, o.numero, o.situacao_redespacho, ic.codigo_material
         ORDER BY o.i, ic.codigo_material) r;

DROP TABLE demo_cf;
DROP TABLE demo_oc;

ANALYZE kavro_mat.ordem_compra;
ANALYZE kavro_mat.item_compra;
ANALYZE kavro_mat.conferencia_fisica_oc;
ANALYZE kavro_mat.item_conferencia_fisica_oc;
ANALYZE kavro_mat.nota_entrada;
ANALYZE kavro_mat.ordem_compra_entregue;
ANALYZE kavro_mat.ordem_compra_redespacho;
