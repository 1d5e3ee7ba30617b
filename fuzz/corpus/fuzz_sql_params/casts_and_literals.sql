SELECT :a::numeric, 'x '':b'' y', "COL:c" FROM t WHERE d = :"Nome Quoted" -- :e
 AND f := :A /* :g */