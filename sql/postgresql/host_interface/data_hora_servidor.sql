SELECT kavro.sysdate() "Data"
