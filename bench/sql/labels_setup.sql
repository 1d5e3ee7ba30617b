DELETE FROM kavro_ven.layout_exp_campo WHERE id_layout_exp_registro = 990002;
DELETE FROM kavro_ven.layout_exp_registro WHERE id_layout_exp IN (990001, 990002);
DELETE FROM kavro_ven.layout_exp WHERE id_layout_exp IN (990001, 990002);
INSERT INTO kavro_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, layout_etiqueta)
VALUES (990001, 'Caixa (medição)',
        'SELECT :NUMERO_CAIXA AS NUMERO, :CODIGO_PRODUTO AS PRODUTO FROM kavro.dual', 1, 1,
        '^XA^CI28^FO40,40^A0N,40,40^FDProduto <<PRODUTO>>^FS^FO40,100^BCN,80,Y,N,N^FD<<NUMERO>>^FS^XZ');
INSERT INTO kavro_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout)
VALUES (990002, 'Exportação de caixa (medição)',
        'SELECT :NUMERO_CAIXA AS NUMERO, :CODIGO_PRODUTO AS PRODUTO, 12.5 AS PESO FROM kavro.dual', 1, 0);
INSERT INTO kavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo)
VALUES (990002, 990002, 1, 0);
INSERT INTO kavro_ven.layout_exp_campo
       (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, formato, tamanho, conteudo, nome, elimina_espaco_vazio)
VALUES (990021, 990002, 1, 'T', NULL, 0, '^XA^FO40,40^A0N,40,40^FDProduto ', 'campo', 0),
       (990022, 990002, 2, 'V', NULL, 0, 'PRODUTO', 'campo', 0),
       (990023, 990002, 3, 'T', NULL, 0, '^FS^FO40,100^BCN,80,Y,N,N^FD', 'campo', 0),
       (990024, 990002, 4, 'V', NULL, 0, 'NUMERO', 'campo', 0),
       (990025, 990002, 5, 'T', NULL, 0, '^FS^FO40,200^A0N,30,30^FD', 'campo', 0),
       (990026, 990002, 6, 'V', 'FM990D00', 0, 'PESO', 'campo', 0),
       (990027, 990002, 7, 'T', NULL, 0, ' kg^FS^XZ', 'campo', 0);
