INSERT INTO KAVRO.CLAUSULA_IN ( CHAVE , 
NUMERO ) 
VALUES ( :CHAVE , kavro_lib.texto_para_numero(:DADOS) )
