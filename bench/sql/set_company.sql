SELECT kavro.pkg_kavro_set_empresa(CAST(? AS numeric))
