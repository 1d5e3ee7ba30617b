INSERT INTO KAVRO.CLAUSULA_IN ( CHAVE , 
DATA )
VALUES ( :CHAVE , kavro_lib.texto_para_data(:DADOS) )
