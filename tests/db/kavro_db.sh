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

# ---------------------------------------------------------------------------------------------
case_ "an applied change whose file was edited"
echo "-- edited after it was applied" >>"$work/next/contract/900_next_change.sql"
cat >"$work/next/contract/901_after_the_edit.sql" <<'SQL'
CREATE TABLE kavro.depois_da_edicao (id integer);
SQL
after=$(dump "$fresh")
run --sql "$work/next" status "$(conn "$fresh")"
check "status shows it" grep -q '^alterada  *contract/900_next_change\.sql ' <<<"$out"
check "status exits 1" test "$rc" = 1
check "status says what to do" contains "$out" "Restaure o arquivo como foi aplicado"
run --sql "$work/next" upgrade "$(conn "$fresh")"
check "upgrade exits 1" test "$rc" = 1
check "upgrade names it" contains "$out" "contract/900_next_change.sql mudou depois de aplicado"
check "upgrade applies nothing, not even the pending change" test "$(dump "$fresh")" = "$after"
check "and says so" contains "$out" "Nada foi alterado."
rm "$work/next/contract/901_after_the_edit.sql"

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
case_ "a change that controls the transaction itself"
# kavro-db wraps every file in a transaction of its own: a file that ends it would leave its first
# part applied, unrecorded, when a later statement fails. Such a file is refused before anything
# is applied, also the pending files before it; a routine's body (BEGIN ... END, COMMIT inside a
# procedure) and the same words in quotes or comments are not statements of the file.
own_tx=$(newdb own_tx "$pristine")
before=$(dump "$own_tx")
for statement in "COMMIT;" "commit work;" "BEGIN;" "END;" "ROLLBACK;" "START TRANSACTION;" "ABORT;" \
                 "PREPARE TRANSACTION 'x';"; do
  rm -rf "$work/own_tx" && mkdir -p "$work/own_tx" && cp -r "$sql"/. "$work/own_tx/"
  printf 'CREATE TABLE kavro.antes (id integer);\n' >"$work/own_tx/contract/910_before.sql"
  cat >"$work/own_tx/contract/911_own_transaction.sql" <<SQL
-- COMMIT; in a comment is no statement
CREATE TABLE kavro.pela_metade (id integer);
DO \$\$ BEGIN PERFORM 1; END \$\$;
CREATE OR REPLACE PROCEDURE kavro.confirma_sozinha() LANGUAGE plpgsql AS \$corpo\$
BEGIN
    COMMIT;
END
\$corpo\$;
SELECT 'COMMIT;';
$statement
SELECT 1/0;
SQL
  run --sql "$work/own_tx" upgrade "$(conn "$own_tx")"
  check "'$statement' is refused" test "$rc" = 1
  check "'$statement': the file and line are named" contains "$out" "contract/911_own_transaction.sql, linha 10:"
  check "'$statement': nothing is applied, not even the files before it" test "$(dump "$own_tx")" = "$before"
done
printf 'CREATE TABLE kavro.sem_transacao (id integer);\nROLLBACK TO SAVEPOINT x;\nSELECT 1;\n' \
  >"$work/own_tx/contract/911_own_transaction.sql"
run --sql "$work/own_tx" upgrade "$(conn "$own_tx")"
check "a rollback to a savepoint is no transaction control (the server refuses it for want of one)" \
  contains "$out" "falhou em contract/911_own_transaction.sql"

# ---------------------------------------------------------------------------------------------
case_ "another session holds the run's lock"
locked=$(newdb locked "$pristine")
mkdir -p "$work/locked" && cp -r "$sql"/. "$work/locked/"
printf 'CREATE TABLE kavro.com_trava (id integer);\n' >"$work/locked/contract/920_while_locked.sql"
before=$(dump "$locked")
mkfifo "$work/holder.in"
PGAPPNAME=segura-a-trava "$pgbin/psql" -X -q -d "$(conn "$locked")" <"$work/holder.in" >/dev/null 2>&1 &
holder=$!
exec 7>"$work/holder.in"
echo "SELECT pg_advisory_lock(hashtext('kavro-db'));" >&7
for _ in $(seq 1 200); do  # until the holder's session holds it (a bounded wait for a condition)
  [ "$(q "$locked" "SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a USING (pid)
                    WHERE l.locktype = 'advisory' AND l.granted AND a.application_name = 'segura-a-trava'")" = 1 ] && break
  "$pgbin/psql" -X -q -d "$(conn "$locked")" -c "SELECT pg_sleep(0.05)" >/dev/null
done
# (a kavro-db that waited for ever is stopped after a minute, so that the case fails, not hangs)
out=$(KAVRO_DB_LOCK_WAIT=1 timeout 60 "$kavro_db" --sql "$work/locked" upgrade "$(conn "$locked")" 2>&1); rc=$?
exec 7>&-
wait "$holder"
check "the run gives up: exit 1" test "$rc" = 1
check "it said it was waiting, and for whom" contains "$out" "esperando a trava do kavro-db (até 1 s), segura por usuário $user, programa segura-a-trava"
check "it names the session that holds the lock" contains "$out" "outra sessão segura a trava do kavro-db há mais de 1 s (usuário $user, programa segura-a-trava, processo"
check "it says nothing was applied" contains "$out" "falhou antes de aplicar alterações; nada foi alterado."
check "and nothing was" test "$(dump "$locked")" = "$before"
out=$(KAVRO_DB_LOCK_WAIT=1 "$kavro_db" --sql "$work/locked" upgrade "$(conn "$locked")" 2>&1); rc=$?
check "once the lock is free, the run applies its change" test "$rc:$(grep -c '^aplicando' <<<"$out")" = "0:1"
out=$(KAVRO_DB_LOCK_WAIT=soon "$kavro_db" --sql "$work/locked" upgrade "$(conn "$locked")" 2>&1); rc=$?
check "a wait that is not a number of seconds is refused" test "$rc:$(contains "$out" "KAVRO_DB_LOCK_WAIT deve ser um número de segundos" && echo y)" = "1:y"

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
# They do not run here (tests/oracle/check.sh parses them and holds their names to the schema); what
# can be held is their table of changes: the same changes as the PostgreSQL database, in name order,
# each with the SHA-256 of its file, applied by the runner after its lock and its checks.
ora=$src/server/oracle
listed=$(cd "$ora" && for f in $(ls contract/*.sql | LC_ALL=C sort); do
  echo "$f $(sha256sum "$f" | cut -d' ' -f1)"; done)
check "alteracoes.sql lists every change, in order, with its SHA-256" \
  test "$(sed -n "s/^INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES ([0-9]*, '\\(.*\\)', '\\(.*\\)');$/\\1 \\2/p" "$ora/alteracoes.sql")" = "$listed"
check "alteracoes.sql numbers them in order" \
  test "$(sed -n 's/^INSERT INTO kavro.versao_esquema_conhecida (ordem, arquivo, checksum) VALUES (\([0-9]*\),.*/\1/p' "$ora/alteracoes.sql" | paste -sd' ')" = "$(seq -s' ' 1 "$(wc -l <<<"$listed")")"
check "the runner applies every change, in order" \
  test "$(sed -n 's/^@@aplica\.sql //p' "$ora/kavro-db.sql")" = "$(cut -d' ' -f1 <<<"$listed")"
first_apply=$(grep -n '^@@aplica\.sql ' "$ora/kavro-db.sql" | head -n 1 | cut -d: -f1)
check "the runner takes its lock and compares the checksums before it applies anything" \
  test "$(grep -n '^@@trava\.sql$' "$ora/kavro-db.sql" | cut -d: -f1)" -lt "$first_apply" -a \
       "$(grep -n 'WHERE c.checksum <> v.checksum' "$ora/kavro-db.sql" | cut -d: -f1)" -lt "$first_apply"
check "status exits 3 while a change is pending, 1 for a changed or unknown one" \
  grep -q 'CASE WHEN r.desconhecidas + r.alteradas > 0 THEN 1 WHEN r.pendentes > 0 THEN 3 ELSE 0 END AS codigo' "$ora/status.sql"
check "no list of changes in a DEFINE (its value holds 240 characters)" \
  test "$(grep -il '^DEFINE.*contract/' "$ora"/*.sql | wc -l)" = 0
for f in $(cd "$sql" && ls contract/*.sql); do
  check "$f has an Oracle counterpart" test -f "$ora/$f"
done
for f in $(cd "$ora" && ls contract/*.sql); do
  check "$f has a PostgreSQL counterpart" test -f "$sql/$f"
done
# what the changes require of the ERP is what erp_objects.txt declares
required=$(cat "$ora"/contract/*.sql | sed -n "s/^ *'\(KAVRO[A-Z_]*\.[A-Z0-9_]*\)'[,)].*/\1/p" | LC_ALL=C sort -u)
declared=$(sed -n 's/^\(table\|view\|sequence\|package\|procedure\|function\) \(KAVRO[A-Z_]*\.[A-Z0-9_$#]*\).*/\2/p' "$ora/erp_objects.txt" | LC_ALL=C sort -u)
check "the changes require of the ERP exactly the objects erp_objects.txt declares" \
  test "$required" = "$declared"

echo
if [ "$failures" -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
