SELECT kavro.set_nls_parameters()
