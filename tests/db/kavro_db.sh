#!/usr/bin/env bash
# The database installer as a plant's IT runs it: server/kavro-db against databases of the test run's
# private cluster (CF_PGHOST, CF_PGPORT, CF_PGUSER, set by scripts/test). Each case prints ok or FAIL;
# the script fails when one case does. Without the cluster it fails, it never skips.
set -uo pipefail

src=${CF_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
kavro_db=$src/server/kavro-db
sql=$src/server/postgresql
[ -n "${CF_PGHOST:-}" ] && [ -n "${CF_PGPORT:-}" ] || {
  echo "FAIL: CF_PGHOST and CF_PGPORT are not set: run the tests through scripts/test" >&2; exit 1; }
pgbin=/usr/lib/postgresql/15/bin
[ -x "$pgbin/psql" ] || pgbin=$(dirname "$(command -v psql)")
export KAVRO_DB_PSQL=$pgbin/psql
user=${CF_PGUSER:-postgres}
conn() { echo "host=$CF_PGHOST port=$CF_PGPORT user=$user dbname=$1"; }
q() { local db=$1; shift; "$pgbin/psql" -X -q -At -v ON_ERROR_STOP=1 -d "$(conn "$db")" -c "$*"; }
# Everything in a database, schema and rows, in a comparable form (no per-dump keys, no run dates).
dump() {
  "$pgbin/pg_dump" ${2:-} -d "$(conn "$1")" | grep -v -e '^\\restrict' -e '^\\unrestrict'
}

prefix=kdb_$$
work=$(mktemp -d)
made=()
newdb() { local name=${prefix}_$1; q postgres "CREATE DATABASE $name ${2:+TEMPLATE $2}"; made+=("$name"); echo "$name"; }
finish() {
  for d in "${made[@]}"; do q postgres "DROP DATABASE IF EXISTS $d WITH (FORCE)" >/dev/null 2>&1; done
  q postgres "DROP ROLE IF EXISTS ${prefix}_owner" >/dev/null 2>&1
  rm -rf "$work"
}
trap finish EXIT

failures=0
current=""
case_() { current=$1; }
check() {  # DESCRIPTION COMMAND...: the command must succeed
  local what=$1; shift
  if "$@"; then echo "ok   $current: $what"; else echo "FAIL $current: $what"; failures=$((failures + 1)); fi
}
contains() { grep -qF -- "$2" <<<"$1"; }
lacks() { ! grep -qF -- "$2" <<<"$1"; }
# runs kavro-db; its exit code in $rc, its output (both streams) in $out
run() { out=$("$kavro_db" "$@" 2>&1); rc=$?; }
files_in() { (cd "$1" && ls contract/*.sql library/*.sql | LC_ALL=C sort); }
sums_in() { (cd "$1" && for f in $(files_in .); do printf '%s %s\n' "$f" "$(sha256sum "$f" | cut -d' ' -f1)"; done); }
register() { q "$1" "SELECT arquivo || ' ' || checksum FROM kavro.versao_esquema ORDER BY arquivo COLLATE \"C\""; }

# ---------------------------------------------------------------------------------------------
case_ "install on an empty database"
fresh=$(newdb fresh)
run install "$(conn "$fresh")"
check "exits 0" test "$rc" = 0
check "names each file it applies" contains "$out" "aplicando contract/001_schemas.sql"
check "a superuser's installation has dblink: no warning about it" lacks "$out" "dblink"
check "records every file with its checksum" test "$(register "$fresh")" = "$(sums_in "$sql")"
check "records versions of schema changes only" \
  test "$(q "$fresh" "SELECT count(*) FILTER (WHERE versao IS NULL) || '/' || count(*) FILTER (WHERE tipo = 'R')
                        FROM kavro.versao_esquema")" = "$(ls "$sql"/library/*.sql | wc -l)/$(ls "$sql"/library/*.sql | wc -l)"
check "records who applied them" test "$(q "$fresh" "SELECT DISTINCT aplicada_por FROM kavro.versao_esquema")" = "$user"
check "the register is out of the library users' reach" \
  test "$(q "$fresh" "SELECT has_table_privilege('kavro_user', 'kavro.versao_esquema', 'SELECT, INSERT, UPDATE, DELETE')")" = f
check "the session tables are reachable only through their views" \
  test "$(q "$fresh" "SELECT has_table_privilege('kavro_user', 'kavro.kavro_session_dados', 'SELECT')
                      OR has_table_privilege('kavro_user', 'kavro.clausula_in_dados', 'SELECT')
                      OR NOT has_table_privilege('kavro_user', 'kavro.kavro_session', 'SELECT, INSERT, UPDATE, DELETE')")" = f

# a copy as installed, for the cases below
pristine=$(newdb pristine "$fresh")
installed_schema=$(dump "$pristine" -s)

# ---------------------------------------------------------------------------------------------
case_ "a re-run changes nothing"
before=$(dump "$fresh")
run install "$(conn "$fresh")"
check "install again exits 0" test "$rc" = 0
check "install again says there is nothing to apply" contains "$out" "Nada a aplicar"
run upgrade "$(conn "$fresh")"
check "upgrade exits 0" test "$rc" = 0
check "upgrade applies nothing" lacks "$out" "aplicando"
check "schema, rows and register are as they were" test "$(dump "$fresh")" = "$before"

# ---------------------------------------------------------------------------------------------
case_ "status"
run status "$(conn "$fresh")"
check "exits 0 when nothing is pending" test "$rc" = 0
check "names the database's version" contains "$out" "Versão do banco: $(basename "$(ls "$sql"/contract/*.sql | LC_ALL=C sort | tail -n 1)" .sql)"
check "lists every file as applied, with date and user" \
  test "$(grep -c "^aplicada  *[a-z]*/[0-9a-z_]*\.sql  *[0-9][0-9]/[0-9][0-9]/[0-9]\{4\} [0-9:]\{8\} $user\$" <<<"$out")" = \
       "$(files_in "$sql" | wc -l)"
check "counts nothing pending" contains "$out" "0 pendente(s)."

mkdir -p "$work/next" && cp -r "$sql"/. "$work/next/"
cat >"$work/next/contract/900_next_change.sql" <<'SQL'
CREATE TABLE kavro.proxima_alteracao (id integer PRIMARY KEY);
SQL
echo "-- the helpers once more" >>"$work/next/library/001_conversions.sql"
run --sql "$work/next" status "$(conn "$fresh")"
check "exits 3 when changes are pending" test "$rc" = 3
check "a new schema change is pending" grep -q '^pendente  *contract/900_next_change\.sql$' <<<"$out"
check "a changed library file is to be applied again" grep -q '^reaplicar  *library/001_conversions\.sql ' <<<"$out"
check "the rest is applied" test "$(grep -c '^aplicada ' <<<"$out")" = "$(( $(files_in "$sql" | wc -l) - 1 ))"
check "counts what is pending" contains "$out" "2 pendente(s)."
check "status changed nothing" test "$(dump "$fresh")" = "$before"
export KAVRO_DB_SQL=$work/next
run upgrade "$(conn "$fresh")"
unset KAVRO_DB_SQL
check "the folder named in KAVRO_DB_SQL is applied" test "$rc" = 0
check "only the pending ones are applied, in order" \
  test "$(grep '^aplicando' <<<"$out" | tr '\n' ,)" = "aplicando contract/900_next_change.sql,aplicando library/001_conversions.sql,"
check "the register follows the files" test "$(register "$fresh")" = "$(sums_in "$work/next")"
check "the change is made" test "$(q "$fresh" "SELECT to_regclass('kavro.proxima_alteracao') IS NOT NULL")" = t
run --sql "$work/next" status "$(conn "$fresh")"
check "nothing is pending afterwards" test "$rc" = 0

echo "-- edited after it was applied" >>"$work/next/contract/900_next_change.sql"
after=$(dump "$fresh" -s)
run --sql "$work/next" status "$(conn "$fresh")"
check "a schema change edited after it was applied is shown" grep -q '^alterada  *contract/900_next_change\.sql ' <<<"$out"
run --sql "$work/next" upgrade "$(conn "$fresh")"
check "and is not applied again" test "$rc" = 0 -a "$(dump "$fresh" -s)" = "$after"
check "upgrade warns of it" contains "$out" "contract/900_next_change.sql mudou depois de aplicado"

# the installed layout: bin/kavro-db finds share/kavro/postgresql
mkdir -p "$work/usr/bin" "$work/usr/share/kavro"
cp "$kavro_db" "$work/usr/bin/kavro-db" && cp -r "$sql" "$work/usr/share/kavro/postgresql"
out=$("$work/usr/bin/kavro-db" status "$(conn "$pristine")" 2>&1); rc=$?
check "installed, it finds its files under ../share/kavro/postgresql" test "$rc" = 0
check "and names that folder" contains "$out" "($work/usr/share/kavro/postgresql)"
out=$(cd / && "$work/usr/bin/kavro-db" --sql /nowhere status "$(conn "$fresh")" 2>&1); rc=$?
check "a folder without changes is refused" test "$rc" = 1

# ---------------------------------------------------------------------------------------------
case_ "a database newer than the installer"
newer=$(newdb newer "$pristine")
q "$newer" "INSERT INTO kavro.versao_esquema (versao, arquivo, tipo, checksum)
            VALUES ('999_from_a_later_release', 'contract/999_from_a_later_release.sql', 'V', 'abc')"
before=$(dump "$newer")
for command in upgrade install; do
  run --sql "$work/next" $command "$(conn "$newer")"
  check "$command is refused" test "$rc" = 1
  check "$command says why" contains "$out" "o banco é mais novo que este kavro-db: registra contract/999_from_a_later_release.sql"
done
run --sql "$work/next" status "$(conn "$newer")"
check "status fails" test "$rc" = 1
check "status shows the change it does not know" \
  grep -q '^desconhecida contract/999_from_a_later_release\.sql .*(desconhecida deste kavro-db)$' <<<"$out"
check "nothing changed" test "$(dump "$newer")" = "$before"

# ---------------------------------------------------------------------------------------------
case_ "a failing change"
failing=$(newdb failing "$pristine")
mkdir -p "$work/failing" && cp -r "$sql"/. "$work/failing/"
cat >"$work/failing/contract/901_good_change.sql" <<'SQL'
CREATE TABLE kavro.alteracao_boa (id integer);
SQL
cat >"$work/failing/contract/902_failing_change.sql" <<'SQL'
CREATE TABLE kavro.alteracao_pela_metade (id integer);
INSERT INTO kavro.alteracao_pela_metade VALUES (1);
ALTER TABLE kavro.nao_existe ADD COLUMN x integer;
SQL
cat >"$work/failing/contract/903_after_it.sql" <<'SQL'
CREATE TABLE kavro.alteracao_seguinte (id integer);
SQL
run --sql "$work/failing" upgrade "$(conn "$failing")"
check "exits 1" test "$rc" = 1
check "names the file that failed" contains "$out" "falhou em contract/902_failing_change.sql"
check "shows the server's error" contains "$out" 'relation "kavro.nao_existe" does not exist'
check "the changes before it stay applied" \
  test "$(q "$failing" "SELECT count(*) = 1 AND to_regclass('kavro.alteracao_boa') IS NOT NULL
                        FROM kavro.versao_esquema WHERE arquivo = 'contract/901_good_change.sql'")" = t
check "nothing of the failing change is left" \
  test "$(q "$failing" "SELECT to_regclass('kavro.alteracao_pela_metade') IS NULL
                        AND NOT EXISTS (SELECT 1 FROM kavro.versao_esquema WHERE arquivo LIKE 'contract/902%')")" = t
check "nothing after it is applied" \
  test "$(q "$failing" "SELECT to_regclass('kavro.alteracao_seguinte') IS NULL")" = t
run --sql "$work/failing" status "$(conn "$failing")"
check "status shows it and what follows as pending" \
  test "$(grep '^pendente' <<<"$out" | tr -s ' ' | tr '\n' ,)" = \
       "pendente contract/902_failing_change.sql,pendente contract/903_after_it.sql,"

failed_install=$(newdb failed_install)
printf 'CREATE TABLE kavro.primeira (id integer);\nSELECT 1/0;\n' >"$work/failing/contract/000_fails_first.sql"
run --sql "$work/failing" install "$(conn "$failed_install")"
check "a first change that fails leaves an empty database" \
  test "$rc:$(q "$failed_install" "SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'kavro%'")" = "1:0"

# ---------------------------------------------------------------------------------------------
case_ "a database made before kavro-db"
# what the database creation of the time applied, file by file, each on its own
baseline="contract/001_schemas.sql contract/002_clock.sql contract/003_session.sql contract/004_company.sql
contract/005_layout_exp.sql contract/006_sequences.sql contract/010_supply_check.sql
contract/011_supply_check_routines.sql contract/012_company_permission.sql contract/013_error_messages.sql
contract/014_accounting_inconsistencies.sql contract/020_label_engine.sql contract/021_material_labels.sql
contract/021_production_steps.sql library/001_conversions.sql library/002_accounting.sql
library/003_label_engine.sql library/004_production_steps.sql"
old=$(newdb old)
for f in $baseline; do
  PGOPTIONS="-c client_min_messages=warning" "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -d "$(conn "$old")" \
    -f "$sql/$f" >/dev/null || { echo "FAIL: cannot make the old database ($f)"; exit 1; }
done
q "$old" "INSERT INTO kavro_fis.empresa (codigo_empresa, razao_social) VALUES (42, 'Frigorífico de anos')"
q "$old" "INSERT INTO kavro.mensagem_erro_conhecida (tipo, padrao, mensagem) VALUES ('CODIGO_ERRO', '23505', 'Ajustada na planta.')
          ON CONFLICT (tipo, padrao) DO UPDATE SET mensagem = EXCLUDED.mensagem"
run install "$(conn "$old")"
check "install refuses it" test "$rc" = 1
check "and says to upgrade" contains "$out" "use upgrade para adotá-lo"
run status "$(conn "$old")"
check "status says it was made before kavro-db" contains "$out" "Banco criado antes do kavro-db"
run upgrade "$(conn "$old")"
check "upgrade adopts it" test "$rc" = 0
check "every file is recorded" test "$(register "$old")" = "$(sums_in "$sql")"
check "its rows are kept" \
  test "$(q "$old" "SELECT razao_social FROM kavro_fis.empresa WHERE codigo_empresa = 42")" = "Frigorífico de anos"
check "a message adjusted at the plant is kept" \
  test "$(q "$old" "SELECT mensagem FROM kavro.mensagem_erro_conhecida
                    WHERE padrao = '23505' AND tipo = 'CODIGO_ERRO'")" = "Ajustada na planta."
check "its schema is the one a new installation has" test "$(dump "$old" -s)" = "$installed_schema"
check "the session tables are reachable only through their views" \
  test "$(q "$old" "SELECT has_table_privilege('kavro_user', 'kavro.kavro_session_dados', 'SELECT')")" = f
run upgrade "$(conn "$old")"
check "a second upgrade applies nothing" test "$rc:$(grep -c aplicando <<<"$out")" = "0:0"
empty=$(newdb empty)
run upgrade "$(conn "$empty")"
check "upgrade refuses an empty database" test "$rc" = 1
check "and says to install" contains "$out" "use install para um banco novo"

# ---------------------------------------------------------------------------------------------
case_ "an owner who is not a superuser"
# The database's owner with the right to create roles installs everything but dblink, which needs a
# superuser: kavro-db says so, and how a superuser creates it.
owner=${prefix}_owner
q postgres "CREATE ROLE $owner LOGIN CREATEROLE"
owned=$(newdb owned)
q postgres "ALTER DATABASE $owned OWNER TO $owner"
as_owner="host=$CF_PGHOST port=$CF_PGPORT user=$owner dbname=$owned"
run install "$as_owner"
check "install exits 0" test "$rc" = 0
check "every file is recorded" test "$(register "$owned")" = "$(sums_in "$sql")"
check "warns that dblink is missing" contains "$out" "a extensão dblink não está no banco"
check "says what a superuser runs" contains "$out" "CREATE EXTENSION dblink WITH SCHEMA kavro_dblink;"
run status "$as_owner"
check "status warns too" contains "$out" "a extensão dblink não está no banco"
q "$owned" "CREATE EXTENSION dblink WITH SCHEMA kavro_dblink"
run status "$as_owner"
check "once a superuser created it, no warning" test "$rc:$(grep -c dblink <<<"$out")" = "0:0"

# ---------------------------------------------------------------------------------------------
case_ "the Oracle scripts"
# They are not run here; what can be held is their list: each change of server/oracle/contract, in
# name order with its SHA-256, known to the runner and to status, and named as a PostgreSQL change.
ora=$src/server/oracle
expected=$(cd "$ora" && for f in $(ls contract/*.sql | LC_ALL=C sort); do
  echo "@@aplica.sql $f $(sha256sum "$f" | cut -d' ' -f1)"; done)
check "the runner applies every change, in order, with its checksum" \
  test "$(grep '^@@aplica\.sql ' "$ora/kavro-db.sql")" = "$expected"
known="DEFINE conhecidas = \"$(cd "$ora" && ls contract/*.sql | LC_ALL=C sort | sed "s/.*/'&'/" | paste -sd, -)\""
check "the runner knows every change" grep -qxF "$known" "$ora/kavro-db.sql"
check "status knows every change" grep -qxF "$known" "$ora/status.sql"
for f in $(cd "$ora" && ls contract/*.sql); do
  check "$f has a PostgreSQL counterpart" test -f "$sql/$f"
done

echo
if [ "$failures" -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
