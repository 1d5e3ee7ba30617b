SELECT kavro_lib.marca_registro_abate_segunda_via(:CRACHA, :DATA_ABATE, :CODIGO_EMPRESA)
