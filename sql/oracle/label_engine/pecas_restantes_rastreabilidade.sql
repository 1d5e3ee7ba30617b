SELECT /*PRG# 8214*/
       ROUND(X.QUANTIDADE_PC_ENTRADA_CONV - (X.QUANTIDADE_PC_SAIDA_PRODUTO + X.QUANTIDADE_PC_SAIDA_GRUPO +
                                             X.QUANTIDADE_PC_COMPOSICAO), 2) QUANTIDADE_PC_RESTANTE
  FROM (SELECT Y.*,
               Y.QUANTIDADE_CABECA_ENTRADA * Y.FATOR QUANTIDADE_PC_ENTRADA_CONV
          FROM (SELECT I.FATOR_RASTREABILIDADE_DESOSSA FATOR,
                       NVL((SELECT SUM(L.QUANTIDADE)
                              FROM KAVRO_PCP.LOTE_ENTRADA L
                             WHERE L.ID_TABELA_PCP = I.ID_TABELA_PCP
                               AND L.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO), 0) QUANTIDADE_PC_SAIDA_PRODUTO,
                       ROUND(NVL((SELECT SUM(DECODE(NVL(II.FATOR_RASTREABILIDADE_DESOSSA,1),0,L.QUANTIDADE,
                                                    L.QUANTIDADE/NVL(II.FATOR_RASTREABILIDADE_DESOSSA,1)))
                                    FROM KAVRO_PCP.LOTE_ENTRADA L, KAVRO_VEN.PRODUTO PR, KAVRO_PCP.ITEM_TABELA_PCP II
                                   WHERE L.ID_TABELA_PCP = I.ID_TABELA_PCP
                                     AND PR.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO
                                     AND PR.ID_GRUPO = P.ID_GRUPO
                                     AND PR.CODIGO_PRODUTO <> P.CODIGO_PRODUTO
                                     AND II.ID_TABELA_PCP = L.ID_TABELA_PCP
                                     AND II.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO
                                     AND II.ID_ITEM_TABELA_PCP = L.ID_ITEM_TABELA_PCP), 0)
                             * I.FATOR_RASTREABILIDADE_DESOSSA, 2) QUANTIDADE_PC_SAIDA_GRUPO,
                       NVL((SELECT MAX(SUM(L.QUANTIDADE))
                              FROM KAVRO_PCP.LOTE_ENTRADA L, KAVRO_VEN.PRODUTO PR, KAVRO_PCP.FAMILIA_COMPOSICAO_PRODUTO F
                             WHERE L.ID_TABELA_PCP = I.ID_TABELA_PCP
                               AND PR.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO
                               AND F.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO
                               AND F.ID_GRUPO = PR.ID_GRUPO
                             GROUP BY L.SEQUENCIAL_PRODUTO), 0)
                     + NVL((SELECT SUM(L.QUANTIDADE)
                              FROM KAVRO_PCP.LOTE_ENTRADA L, KAVRO_PCP.FAMILIA_COMPOSICAO_PRODUTO F
                             WHERE L.ID_TABELA_PCP = I.ID_TABELA_PCP
                               AND F.ID_GRUPO = P.ID_GRUPO
                               AND F.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO), 0) QUANTIDADE_PC_COMPOSICAO,
                       NVL((SELECT COUNT(1)
                              FROM KAVRO_PEC.PESAGEM_DESOSSA PD, KAVRO_PCP.ORDEM_PRODUCAO OP, KAVRO_PCP.TABELA_PCP T,
                                   KAVRO_PCP.LINHA_PRODUCAO LP, KAVRO_PCP.GRUPO_MATERIA_PRIMA GM
                             WHERE PD.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO
                               AND OP.ID_TABELA_PCP = T.ID_TABELA_PCP
                               AND T.ID_TABELA_PCP = I.ID_TABELA_PCP
                               AND T.ID_LINHA_PRODUCAO = LP.ID_LINHA_PRODUCAO
                               AND LP.TIPO_PROCESSO = 'D'
                               AND GM.SEQUENCIAL_PRODUTO = PD.SEQUENCIAL_PRODUTO
                               AND GM.ID_GRUPO = P.ID_GRUPO), 0)
                     + NVL((SELECT COUNT(1)
                              FROM KAVRO_PEC.PESAGEM_DESOSSA PD, KAVRO_PCP.ORDEM_PRODUCAO OP, KAVRO_PCP.TABELA_PCP T,
                                   KAVRO_PCP.LINHA_PRODUCAO LP
                             WHERE PD.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO
                               AND OP.ID_TABELA_PCP = T.ID_TABELA_PCP
                               AND T.ID_TABELA_PCP = I.ID_TABELA_PCP
                               AND T.ID_LINHA_PRODUCAO = LP.ID_LINHA_PRODUCAO
                               AND LP.TIPO_PROCESSO = 'D'
                               AND NOT EXISTS (SELECT 1
                                                 FROM KAVRO_PCP.GRUPO_MATERIA_PRIMA GM
                                                WHERE GM.SEQUENCIAL_PRODUTO = PD.SEQUENCIAL_PRODUTO
                                                  AND GM.ID_GRUPO = P.ID_GRUPO)), 0)
                     + NVL((SELECT COUNT(1)
                              FROM KAVRO_PEC.CARCACA_PESAGEM C, KAVRO_PEC.LOTE_ABATE L, KAVRO_PEC.ORDEM_COMPRA_GADO O,
                                   KAVRO_PEC.REGISTRO_ABATE R, KAVRO_PCP.TABELA_PCP T, KAVRO_PCP.ITEM_TABELA_PCP IT,
                                   KAVRO_PCP.LINHA_PRODUCAO LP, KAVRO_VEN.ORDEM_VENDA OV, KAVRO_PEC.DESTINO_ABATE DA
                             WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE
                               AND L.ID_ORDEM_COMPRA_GADO = O.ID_ORDEM_COMPRA_GADO
                               AND O.DATA_ABATE = T.DATA_PROGRAMACAO
                               AND O.CODIGO_EMPRESA = T.CODIGO_EMPRESA
                               AND L.ID_LOTE_ABATE = R.ID_LOTE_ABATE
                               AND C.ID_CARCACA_PESAGEM = R.ID_CARCACA_PESAGEM
                               AND T.ID_TABELA_PCP = IT.ID_TABELA_PCP
                               AND IT.ID_ITEM_TABELA_PCP = I.ID_ITEM_TABELA_PCP
                               AND T.ID_LINHA_PRODUCAO = LP.ID_LINHA_PRODUCAO
                               AND LP.TIPO_PROCESSO = 'M'
                               AND IT.ID_ORDEM_VENDA = OV.ID_ORDEM_VENDA
                               AND OV.ID_DESTINO_ABATE = DA.ID_DESTINO_ABATE
                               AND ((DA.MODELO_RASTREABILIDADE = 'N' AND R.RESULTADO_CLASSIFICACAO IN ('EX', 'NR')) OR
                                    (DA.MODELO_RASTREABILIDADE IN ('S', 'B') AND R.RESULTADO_CLASSIFICACAO = 'EX'))), 0)
                     + NVL((SELECT COUNT(1)
                              FROM KAVRO_PEC.CARCACA_PESAGEM C, KAVRO_PEC.LOTE_ABATE L, KAVRO_PEC.ORDEM_COMPRA_GADO O,
                                   KAVRO_PEC.REGISTRO_ABATE R, KAVRO_PCP.TABELA_PCP T, KAVRO_PCP.ITEM_TABELA_PCP IT,
                                   KAVRO_PCP.LINHA_PRODUCAO LP, KAVRO_PEC.DESTINO_ABATE DA
                             WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE
                               AND L.ID_ORDEM_COMPRA_GADO = O.ID_ORDEM_COMPRA_GADO
                               AND O.DATA_ABATE = T.DATA_PROGRAMACAO
                               AND O.CODIGO_EMPRESA = T.CODIGO_EMPRESA
                               AND L.ID_LOTE_ABATE = R.ID_LOTE_ABATE
                               AND C.ID_CARCACA_PESAGEM = R.ID_CARCACA_PESAGEM
                               AND T.ID_TABELA_PCP = IT.ID_TABELA_PCP
                               AND IT.ID_ITEM_TABELA_PCP = I.ID_ITEM_TABELA_PCP
                               AND T.ID_LINHA_PRODUCAO = LP.ID_LINHA_PRODUCAO
                               AND LP.TIPO_PROCESSO = 'M'
                               AND IT.ID_ORDEM_VENDA IS NULL
                               AND DA.MERCADO_INTERNO = 1
                               AND DA.TIPO_DESTINO = 'D'), 0) QUANTIDADE_CABECA_ENTRADA
                  FROM KAVRO_VEN.PRODUTO P, KAVRO_PCP.ITEM_TABELA_PCP I
                 WHERE P.CODIGO_PRODUTO = :CODIGO_PRODUTO
                   AND I.ID_ITEM_TABELA_PCP = :ID_ITEM_TABELA_PCP
                   AND I.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO) Y) X
