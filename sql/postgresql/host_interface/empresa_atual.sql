select kavro.pkg_kavro_get_empresa() EMPRESA
