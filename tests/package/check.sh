#!/usr/bin/env bash
# The packages as a plant installs them: made by CPack from a finished build, unpacked into a
# scratch root (dpkg -x: no container, no maintainer scripts), their files and dependencies
# checked, kavro-host --check and kavro-etiqueta run from the unpacked tree, and a host program
# built against the unpacked library twice, through the CMake package and through pkg-config.
#
#   check.sh BUILD_DIR SOURCE_DIR PREFIX LIBDIR
set -euo pipefail

build=$1 source=$2 prefix=$3 libdir=$4
work=$(mktemp -d /tmp/cf-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
run_logged() {  # NAME COMMAND...: the command's output only when it fails
  local name=$1
  shift
  if ! "$@" >"$work/$name.log" 2>&1; then
    cat "$work/$name.log" >&2
    fail "$name"
    return 1
  fi
}

run_logged cpack cpack --config "$build/CPackConfig.cmake" -B "$work/debs" || exit 1

declare -A debs
for deb in "$work"/debs/*.deb; do
  debs[$(dpkg-deb -f "$deb" Package)]=$deb
done
root=$work/root
mkdir -p "$root"
for package in libconferencia-fisica1 kavro-tools libconferencia-fisica-dev kavro-database; do
  if [ -z "${debs[$package]:-}" ]; then
    fail "no package $package (made: ${!debs[*]})"
    continue
  fi
  dpkg -x "${debs[$package]}" "$root"
done

depends() { dpkg-deb -f "${debs[$1]:-/nonexistent}" Depends 2>/dev/null || true; }
expect_depends() {  # PACKAGE PATTERN
  depends "$1" | grep -qE "$2" || fail "$1 does not depend on $2: $(depends "$1")"
}
expect_depends libconferencia-fisica1 'libqt6widgets6'
expect_depends libconferencia-fisica1 'libpq5'
expect_depends kavro-tools 'libconferencia-fisica1 \(= '
expect_depends kavro-tools 'libqt6sql6-psql'
expect_depends libconferencia-fisica-dev 'libconferencia-fisica1 \(= '
expect_depends kavro-database 'postgresql-client'
[ "$(dpkg-deb -f "${debs[kavro-database]:-/nonexistent}" Architecture 2>/dev/null)" = all ] || fail "kavro-database is not Architecture: all"

usr=$root$prefix
lib=$usr/$libdir
expected=(
  "$lib/libconferencia_fisica.so.1" "$lib/libconferencia_fisica.so"
  "$usr/include/conferencia_fisica.h"
  "$lib/cmake/ConferenciaFisica/ConferenciaFisicaConfig.cmake"
  "$lib/cmake/ConferenciaFisica/ConferenciaFisicaConfigVersion.cmake"
  "$lib/cmake/ConferenciaFisica/ConferenciaFisicaTargets.cmake"
  "$lib/pkgconfig/conferencia_fisica.pc"
  "$usr/bin/kavro-host" "$usr/bin/kavro-etiqueta" "$usr/bin/kavro-impressora-teste"
)
while IFS= read -r -d '' script; do
  expected+=("$usr/share/kavro/postgresql/${script#"$source/server/postgresql/"}")
done < <(find "$source/server/postgresql" -type f -print0)
while IFS= read -r -d '' script; do
  expected+=("$usr/share/kavro/oracle/${script#"$source/server/oracle/"}")
done < <(find "$source/server/oracle" -type f -print0)
[ -e "$source/server/kavro-db" ] && expected+=("$usr/bin/kavro-db")
for file in "${expected[@]}"; do
  [ -e "$file" ] || fail "not installed: ${file#"$root"}"
done
[ -e "$source/server/kavro-db" ] && { [ -x "$usr/bin/kavro-db" ] || fail "kavro-db is not executable"; }
grep -qx "prefix=$prefix" "$lib/pkgconfig/conferencia_fisica.pc" 2>/dev/null ||
  fail "the pkg-config file does not name the prefix $prefix: $(grep '^prefix=' "$lib/pkgconfig/conferencia_fisica.pc" 2>/dev/null)"
soname=$(objdump -p "$lib/libconferencia_fisica.so.1" 2>/dev/null | awk '$1 == "SONAME" {print $2}')
[ "$soname" = libconferencia_fisica.so.1 ] || fail "SONAME is '$soname'"

# kavro-host finds the unpacked library beside itself and its three entry points.
if run_logged kavro-host-check env QT_QPA_PLATFORM=offscreen "$usr/bin/kavro-host" --check; then
  grep -q "^kavro-host: library $lib/libconferencia_fisica.so.1 (" "$work/kavro-host-check.log" ||
    fail "kavro-host --check loaded another library: $(cat "$work/kavro-host-check.log")"
fi
printf '^XA^FO20,20^A0N,30,30^FDKavro^FS^XZ' >"$work/label.zpl"
if run_logged kavro-etiqueta env QT_QPA_PLATFORM=offscreen "$usr/bin/kavro-etiqueta" --zpl "$work/label.zpl" --out "$work/label.png"; then
  [ -s "$work/label.png" ] || fail "kavro-etiqueta drew no picture"
fi

# A host program against the unpacked development files.
if run_logged consumer-cmake cmake -S "$source/tests/package/consumer" -B "$work/consumer" -G Ninja \
     -DCMAKE_PREFIX_PATH="$usr" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF; then
  grep -q "ConferenciaFisica found in $lib/cmake/ConferenciaFisica" "$work/consumer-cmake.log" ||
    fail "find_package found another ConferenciaFisica: $(grep 'found in' "$work/consumer-cmake.log")"
  run_logged consumer-build cmake --build "$work/consumer" &&
    run_logged consumer-run env LD_LIBRARY_PATH="$lib" "$work/consumer/consumer"
fi
if flags=$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$lib/pkgconfig pkg-config --cflags --libs conferencia_fisica); then
  # shellcheck disable=SC2086
  run_logged consumer-c cc -o "$work/consumer-c" "$source/tests/package/consumer/consumer.c" $flags &&
    run_logged consumer-c-run env LD_LIBRARY_PATH="$lib" "$work/consumer-c"
else
  fail "pkg-config does not know conferencia_fisica"
fi

if [ "$failures" -gt 0 ]; then
  echo "package_install: $failures failure(s)" >&2
  exit 1
fi
echo "package_install: ${#debs[@]} packages, ${#expected[@]} files checked; kavro-host --check, kavro-etiqueta and two host programs ran from the unpacked tree"
cat "$work/kavro-host-check.log" "$work/consumer-run.log" "$work/consumer-c-run.log"
