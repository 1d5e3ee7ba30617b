SELECT kavro_ven.pkg_layout_exp_setar_data_utilizacao(CAST($1 AS numeric))
