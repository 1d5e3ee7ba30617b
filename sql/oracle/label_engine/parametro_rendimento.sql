select 1 /*PRG #8214*/
  from kavro_ven.produto p, kavro_pcp.grupo g, kavro_pcp.familia f, kavro_pcp.familia_materia_prima mp,
       kavro_mat.material m, kavro_ven.produto pmp
 where p.sequencial_produto = :sequencial_produto
   and p.id_grupo = g.id_grupo
   and g.id_familia = f.id_familia
   and f.id_familia = mp.id_familia
   and mp.codigo_material = m.codigo_material
   and m.codigo_material = pmp.codigo_material
