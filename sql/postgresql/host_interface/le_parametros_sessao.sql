select * from kavro.kavro_session where name like '*BDE*%' order by n_value
