#!/usr/bin/env bash
# The packages as a plant installs them: made by CPack from a finished build, unpacked into a
# scratch root (dpkg -x: no container, no maintainer scripts), their files and dependencies
# checked, kavro-host --check and kavro-etiqueta run from the unpacked tree (without a display),
# and a host program built against the unpacked library twice, through the CMake package and
# through pkg-config. Then as Debian's tools see them: lintian with no error, dpkg-shlibdeps on that
# host program as a vendor packaging it runs it, the debug symbols of every stripped program. Last,
# what a workstation installs with them beyond Qt Widgets and libpq, measured against the
# system's package lists (an empty dpkg database, apt's resolver in simulation), with and without
# Recommends.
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
for deb in "$work"/debs/*.deb "$work"/debs/*.ddeb; do  # .ddeb: debug symbols
  [ -e "$deb" ] && debs[$(dpkg-deb -f "$deb" Package)]=$deb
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
field() { dpkg-deb -f "${debs[$1]:-/nonexistent}" "$2" 2>/dev/null || true; }
# each package says what it is in a line of its own; the maintainer has an address
declare -A summaries=()
for package in libconferencia-fisica1 kavro-tools libconferencia-fisica-dev kavro-database; do
  summary=$(field "$package" Description | head -n 1)
  [ -n "$summary" ] || fail "$package has no description"
  [ -z "${summaries[$summary]:-}" ] || fail "$package and ${summaries[$summary]} share the summary \"$summary\""
  summaries[$summary]=$package
  [ "$(field "$package" Description | wc -l)" -ge 3 ] || fail "$package has no extended description"
  field "$package" Maintainer | grep -qE '^[^<>]+ <[^@<> ]+@[^@<> ]+\.[a-z]+>$' ||
    fail "$package's maintainer has no address: $(field "$package" Maintainer)"
done
# A program linked to the library depends on this version or a later one; an ldconfig trigger, and
# no maintainer scripts, refresh the loader's cache.
dpkg-deb --ctrl-tarfile "${debs[libconferencia-fisica1]:-/nonexistent}" >"$work/library-control.tar" 2>/dev/null ||
  fail "cannot read the library's control files"
control_file() { tar -xOf "$work/library-control.tar" "./$1" 2>/dev/null; }
version=$(field libconferencia-fisica1 Version)
[ "$(control_file shlibs)" = "libconferencia_fisica 1 libconferencia-fisica1 (>= $version)" ] ||
  fail "the library's shlibs: '$(control_file shlibs)'"
grep -qx 'activate-noawait ldconfig' <(control_file triggers) || fail "the library has no ldconfig trigger"
for script in preinst postinst prerm postrm; do
  control_file "$script" >/dev/null && fail "the library has a $script: $(control_file "$script" | tr '\n' ' ')"
done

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
for package in libconferencia-fisica1 kavro-tools libconferencia-fisica-dev kavro-database; do
  expected+=("$usr/share/doc/$package/copyright" "$usr/share/doc/$package/changelog.gz")
done
for program in kavro-host kavro-etiqueta kavro-impressora-teste; do
  expected+=("$usr/share/man/man1/$program.1.gz")
done
while IFS= read -r -d '' script; do
  expected+=("$usr/share/kavro/postgresql/${script#"$source/server/postgresql/"}")
done < <(find "$source/server/postgresql" -path "$source/server/postgresql/demo" -prune -o -type f -print0)
while IFS= read -r -d '' script; do
  expected+=("$usr/share/kavro/oracle/${script#"$source/server/oracle/"}")
done < <(find "$source/server/oracle" -type f -print0)
[ -e "$source/server/kavro-db" ] && expected+=("$usr/bin/kavro-db" "$usr/share/man/man1/kavro-db.1.gz")
for file in "${expected[@]}"; do
  [ -e "$file" ] || fail "not installed: ${file#"$root"}"
done
[ -e "$source/server/kavro-db" ] && { [ -x "$usr/bin/kavro-db" ] || fail "kavro-db is not executable"; }
[ -e "$usr/share/kavro/postgresql/demo" ] && fail "kavro-database installs the demo plant: $(ls "$usr/share/kavro/postgresql/demo")"
# Debian's changelog: its latest entry is this version
changelog_version=$(zcat "$usr/share/doc/libconferencia-fisica1/changelog.gz" 2>/dev/null | dpkg-parsechangelog -l - -S Version 2>&1 || true)
[ "$changelog_version" = "$version" ] || fail "the changelog's latest version is '$changelog_version', the packages' $version"
grep -qx "prefix=$prefix" "$lib/pkgconfig/conferencia_fisica.pc" 2>/dev/null ||
  fail "the pkg-config file does not name the prefix $prefix: $(grep '^prefix=' "$lib/pkgconfig/conferencia_fisica.pc" 2>/dev/null)"
soname=$(objdump -p "$lib/libconferencia_fisica.so.1" 2>/dev/null | awk '$1 == "SONAME" {print $2}')
[ "$soname" = libconferencia_fisica.so.1 ] || fail "SONAME is '$soname'"

# kavro-host finds the unpacked library beside itself and its three entry points, as IT runs it
# over SSH: no display, no platform chosen for it.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
if run_logged kavro-host-check "${no_display[@]}" "$usr/bin/kavro-host" --check; then
  grep -q "^kavro-host: library $lib/libconferencia_fisica.so.1 (" "$work/kavro-host-check.log" ||
    fail "kavro-host --check loaded another library: $(cat "$work/kavro-host-check.log")"
fi
run_logged kavro-host-help "${no_display[@]}" "$usr/bin/kavro-host" --help || true
run_logged kavro-host-version "${no_display[@]}" "$usr/bin/kavro-host" --version || true
printf '^XA^FO20,20^A0N,30,30^FDKavro^FS^XZ' >"$work/label.zpl"
if run_logged kavro-etiqueta "${no_display[@]}" "$usr/bin/kavro-etiqueta" --zpl "$work/label.zpl" --out "$work/label.png"; then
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

# A vendor packaging that host program: dpkg-shlibdeps finds its dependency on the library in the
# library package's shlibs.
if [ -x "$work/consumer/consumer" ]; then
  mkdir -p "$work/vendor/debian/kavro-host-vendor/usr/bin"
  printf 'Source: kavro-host-vendor\n\nPackage: kavro-host-vendor\nArchitecture: any\n' >"$work/vendor/debian/control"
  cp "$work/consumer/consumer" "$work/vendor/debian/kavro-host-vendor/usr/bin/kavro-host-vendor"
  if dpkg-deb -R "${debs[libconferencia-fisica1]}" "$work/library-package" &&
     run_logged shlibdeps env -C "$work/vendor" dpkg-shlibdeps -O -S"$work/library-package" \
       debian/kavro-host-vendor/usr/bin/kavro-host-vendor; then
    grep -qE "libconferencia-fisica1 \(>= $version\)" "$work/shlibdeps.log" ||
      fail "dpkg-shlibdeps gave no dependency on the library: $(cat "$work/shlibdeps.log")"
  fi
fi

# The programs are stripped; their debug information is in the -dbgsym packages, found by build id.
for package in libconferencia-fisica1 kavro-tools; do
  [ -n "${debs[$package-dbgsym]:-}" ] || { fail "no package $package-dbgsym"; continue; }
  dpkg -x "${debs[$package-dbgsym]}" "$work/dbgsym" || fail "cannot unpack $package-dbgsym"
done
for program in "$lib/libconferencia_fisica.so.1" "$usr/bin/kavro-host" "$usr/bin/kavro-etiqueta" "$usr/bin/kavro-impressora-teste"; do
  [ -e "$program" ] || continue
  readelf -S "$program" | grep -q '\.debug_info' && fail "${program#"$root"} keeps its debug information"
  id=$(readelf -n "$program" | awk '/Build ID:/ {print $3}' || true)
  debug=$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  if [ -z "$id" ] || ! readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info'; then
    fail "no debug information for ${program#"$root"} (build id '$id')"
  fi
done

# lintian, as Debian's archive checks a package: an error fails the check; the other tags are
# counted by name.
if lintian --fail-on error --display-info --tag-display-limit 0 "${debs[@]}" >"$work/lintian.log" 2>&1; then
  others=$(awk '/^[WIP]: / {print $1 " " $3}' "$work/lintian.log" | sort | uniq -c |
    awk '{printf "%s%s %s x%d", sep, $2, $3, $1; sep = ", "}')
  lintian_result="lintian: no error${others:+; }${others:-}"
else
  cat "$work/lintian.log" >&2
  fail "lintian found errors"
  lintian_result="lintian: $(grep -c '^E: ' "$work/lintian.log") error(s)"
fi

# What a workstation (the library and the tools) installs beyond Qt Widgets and libpq.
footprint_goal_mb=150
: >"$work/dpkg-status"
simulate() {  # RECOMMENDS PACKAGE...: "name version" of every package an empty system installs
  apt-get -s -q -o Dir::State::status="$work/dpkg-status" -o APT::Install-Recommends="$1" \
    -o Debug::NoLocking=1 install "${@:2}" 2>"$work/apt.err" | awk '/^Inst / {print $2, substr($3, 2)}' | sort
}
footprint() {  # RECOMMENDS: sets kb and count
  local base extra ours=0 theirs name ver
  base=$(simulate "$1" libqt6widgets6 libpq5 || true)
  extra=$(comm -23 <(simulate "$1" "${debs[libconferencia-fisica1]}" "${debs[kavro-tools]}" || true) <(echo "$base"))
  count=$(grep -c . <<<"$extra" || true)
  local versions=()
  while read -r name ver; do
    [ -n "$name" ] || continue
    if [ -n "${debs[$name]:-}" ]; then
      ours=$((ours + $(field "$name" Installed-Size)))
    else
      versions+=("$name=$ver")
    fi
  done <<<"$extra"
  theirs=0
  if [ ${#versions[@]} -gt 0 ]; then
    theirs=$(apt-cache show --no-all-versions "${versions[@]}" 2>>"$work/apt.err" |
      awk '/^Installed-Size:/ {kb += $2; n++} END {print (n == '"${#versions[@]}"' ? kb : -1)}' || true)
  fi
  [ "${theirs:--1}" -ge 0 ] || fail "no sizes for some of ${versions[*]}: $(cat "$work/apt.err")"
  kb=$((ours + ${theirs:-0}))
}
if apt-cache show libqt6widgets6 >/dev/null 2>&1; then
  footprint false
  plain_kb=$kb plain_count=$count
  footprint true
  footprint_result=$(printf 'workstation footprint beyond Qt Widgets and libpq: %d packages, %d MB; with Recommends %d packages, %d MB (goal: under %d MB)' \
    "$plain_count" $(((plain_kb + 512) / 1024)) "$count" $(((kb + 512) / 1024)) "$footprint_goal_mb")
  [ "$plain_count" -gt 0 ] || fail "the footprint found nothing to install: $(cat "$work/apt.err")"
  [ $((plain_kb / 1024)) -lt "$footprint_goal_mb" ] || fail "$footprint_result"
else
  fail "the system's package lists are missing (apt-get update): the workstation's footprint is not measured"
fi

if [ "$failures" -gt 0 ]; then
  echo "package_install: $failures failure(s)" >&2
  exit 1
fi
echo "package_install: ${#debs[@]} packages, ${#expected[@]} files checked; kavro-host --check (no display), kavro-etiqueta and two host programs ran from the unpacked tree"
echo "$lintian_result"
echo "$footprint_result"
cat "$work/kavro-host-check.log" "$work/shlibdeps.log" "$work/consumer-run.log" "$work/consumer-c-run.log"
