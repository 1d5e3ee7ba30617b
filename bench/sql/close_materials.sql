INSERT INTO kavro_mat.material (codigo_material, nome, codigo_unidade_medida)
SELECT 9000000 + g, 'Material de medição ' || g,
       (SELECT min(u.codigo_unidade_medida) FROM kavro_mat.unidade_medida u)
  FROM generate_series(1, 500) g
    ON CONFLICT (codigo_material) DO NOTHING
