#!/usr/bin/env bash
# The demo's supplier codes as a person trying the scan field meets them: the demo plant loaded into a
# database of the test run's private cluster (the files of server/postgresql/demo, as scripts/db demo
# runs them), the sheet drawn by scripts/demo-codigos, and every bar code on it read back by the
# system's reader (zbarimg). Each case prints ok or FAIL; the script fails when one does. Without the
# cluster (CF_PGHOST, CF_PGPORT, CF_TEMPLATE, set by scripts/test) it fails, it never skips.
set -uo pipefail

src=${CF_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
[ -n "${CF_PGHOST:-}" ] && [ -n "${CF_PGPORT:-}" ] && [ -n "${CF_TEMPLATE:-}" ] || {
  echo "FAIL: CF_PGHOST, CF_PGPORT and CF_TEMPLATE are not set: run the tests through scripts/test" >&2; exit 1; }
[ -x "${CF_KAVRO_ETIQUETA:-}" ] || { echo "FAIL: CF_KAVRO_ETIQUETA is not the kavro-etiqueta program" >&2; exit 1; }
command -v zbarimg >/dev/null || { echo "FAIL: zbarimg not found (Debian zbar-tools; scripts/deps installs it)" >&2; exit 1; }
pgbin=/usr/lib/postgresql/15/bin
[ -x "$pgbin/psql" ] || pgbin=$(dirname "$(command -v psql)")
export KAVRO_DB_PSQL=$pgbin/psql
user=${CF_PGUSER:-postgres}
conn() { echo "host=$CF_PGHOST port=$CF_PGPORT user=$user dbname=$1"; }
q() { local db=$1; shift; "$pgbin/psql" -X -q -At -v ON_ERROR_STOP=1 -d "$(conn "$db")" -c "$*"; }

db=codigos_$$
work=$(mktemp -d)
finish() {
  q postgres "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1
  rm -rf "$work"
}
trap finish EXIT

failures=0
check() {  # DESCRIPTION COMMAND...: the command must succeed
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

q postgres "CREATE DATABASE $db TEMPLATE $CF_TEMPLATE"
for f in $(ls "$src"/server/postgresql/demo/*.sql | sort); do
  PGOPTIONS="-c cf.demo_factor=1 -c client_min_messages=warning" \
    "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -d "$(conn "$db")" -f "$f" >/dev/null || { echo "FAIL loading $f"; exit 1; }
done

check "every material of the demo arrives with a code" \
  test "$(q "$db" "SELECT count(*) FROM kavro_mat.material m WHERE m.codigo_material BETWEEN 1001 AND 1020
                     AND NOT EXISTS (SELECT 1 FROM kavro_mat.material_codigo_fornecedor c
                                      WHERE c.codigo_material = m.codigo_material)")" = 0
# the GTIN check digit: weights 3 and 1 from the right of the first 13 digits
check "every code's check digit is right" \
  test "$(q "$db" "SELECT count(*) FROM kavro_mat.material_codigo_fornecedor c
                    WHERE substr(c.codigo_barras, 14, 1)::int <> (10 - (SELECT sum(substr(c.codigo_barras, i, 1)::int
                                                                     * CASE WHEN i % 2 = 1 THEN 3 ELSE 1 END)
                                                                FROM generate_series(1, 13) i) % 10) % 10")" = 0
check "a code counts in its material's unit, except the loose tray's" \
  test "$(q "$db" "SELECT string_agg(c.codigo_material || ':' || c.codigo_unidade_medida, ',')
                     FROM kavro_mat.material_codigo_fornecedor c JOIN kavro_mat.material m USING (codigo_material)
                    WHERE c.codigo_unidade_medida <> m.codigo_unidade_medida")" = "1009:UN"

"$src/scripts/demo-codigos" "$(conn "$db")" "$work/codigos.png" "$CF_KAVRO_ETIQUETA" 2>"$work/notes"
check "the sheet is drawn" test -s "$work/codigos.png"
zbarimg --nodbus -q "$work/codigos.png" >"$work/read" 2>&1
# what the reader reads, as GTINs of 14 digits: EAN-13 with a leading zero, GS1-128 after its (01)
read_gtins=$( (sed -n 's/^EAN-13:/0/p' "$work/read"; sed -n 's/^CODE-128:01\([0-9]\{14\}\)$/\1/p' "$work/read") | sort)
kept=$(q "$db" "SELECT codigo_barras FROM kavro_mat.material_codigo_fornecedor ORDER BY 1" | sort)
check "every code kept is on the sheet and reads back as itself" test "$read_gtins" = "$kept"
check "weighed bags read with their lot and net weight" \
  grep -qxF "CODE-128:0107899123410048""10L1004"$'\x1d'"3103024850" "$work/read"
check "the box labels read with their box numbers" \
  test "$(grep -c '^CODE-128:(2)1004(Q)25(C)CX90000[12]$' "$work/read")" = 2

echo
if [ "$failures" -gt 0 ]; then echo "$failures check(s) failed"; cat "$work/read"; exit 1; fi
echo "all checks passed"
