SELECT r.ordem ordem_registro, c.ID_LAYOUT_EXP_CAMPO, c.ID_LAYOUT_EXP_REGISTRO, c.ORDEM, c.TIPO, /*PRG #8214*/
       c.FORMATO, c.TAMANHO, c.CONTEUDO, c.NOME, c.ELIMINA_ESPACO_VAZIO, r.FIXO
  FROM KAVRO_VEN.LAYOUT_EXP_CAMPO c, kavro_ven.layout_exp_registro r
 WHERE c.id_layout_exp_registro = r.id_layout_exp_registro
   AND r.id_layout_exp = :id_layout_exp
 ORDER BY r.ordem, c.ORDEM
