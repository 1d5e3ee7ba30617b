SELECT kavro_lib.zera_inconsistencia_contabil()
