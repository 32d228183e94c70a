#!/usr/bin/env bash
# Creates the demo installation's data files on first use:
#   bash scripts/demo-data.sh BIN_DIR INSTALL_ROOT
# BIN_DIR holds the built programs demodata and qubrec; INSTALL_ROOT is the
# installation (with ddf/*.xdf). When INSTALL_ROOT/DADES/CobramV.dat already
# holds receipts nothing is done, so the files a user has changed are kept.
# Settings through the environment (all optional): DEMO_SEED, DEMO_BUILDINGS,
# DEMO_UNITS, DEMO_RECEIPTS, DEMO_YEARS.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: bash scripts/demo-data.sh BIN_DIR INSTALL_ROOT" >&2
  exit 2
fi
bin=${1%/}
root=${2%/}
fail() { echo "demo-data: $*" >&2; exit 1; }

for tool in demodata qubrec; do
  [ -x "$bin/$tool" ] || fail "$bin/$tool is missing: build the programs first"
done
for name in FinquesV DepartaV CobramV; do
  [ -f "$root/ddf/$name.xdf" ] || fail "the dictionary $root/ddf/$name.xdf is missing"
done
mkdir -p "$root/DADES" || fail "cannot create $root/DADES"

# Receipts already there: the data is in use, leave it alone. A receipts
# file that cannot be read is never made anew over: another program may be
# loading it (the module waits for it and says so), or it holds someone's
# data that only they can judge.
if [ -f "$root/DADES/CobramV.dat" ]; then
  if ! stat=$("$bin/qubrec" stat "$root/DADES/CobramV.dat" 2>&1); then
    case $stat in
      *"CobramV.dat (85)"*)
        echo "demo-data: $root/DADES/CobramV.dat is in use by another process: left as it is" >&2
        exit 0 ;;
    esac
    fail "$root/DADES/CobramV.dat cannot be read, left as it is: $stat"
  fi
  records=$(sed -n 's/^records[^0-9]*\([0-9][0-9]*\).*/\1/p' <<<"$stat" | head -n 1)
  if [ -n "$records" ] && [ "$records" -gt 0 ]; then
    exit 0
  fi
fi

years=${DEMO_YEARS:-5}
# The receipts reach up to this year, so that recent dates list something.
first_year=$(( $(date +%Y) - years + 1 ))
work=$(mktemp -d "${TMPDIR:-/tmp}/demo-data.XXXXXX") || fail "cannot create a temporary directory"
trap 'rm -rf "$work"' EXIT

echo "demo-data: creating the demo data files in $root/DADES"
"$bin/demodata" --seed "${DEMO_SEED:-1}" --buildings "${DEMO_BUILDINGS:-40}" \
  --units "${DEMO_UNITS:-8}" --receipts "${DEMO_RECEIPTS:-24}" \
  --first-year "$first_year" --years "$years" --out "$work" >/dev/null \
  || fail "demodata could not generate the data"
for name in FinquesV DepartaV CobramV; do
  # Built beside the final name and moved into place when complete, so an
  # interrupted run never leaves a half-loaded file behind.
  rm -f "$root/DADES/$name.new.dat" "$root/DADES/$name.new.dat-lock"
  "$bin/qubrec" create "$root/DADES/$name.new.dat" "$root/ddf/$name.xdf" >/dev/null \
    || fail "cannot create $root/DADES/$name.dat"
  "$bin/qubrec" load "$root/DADES/$name.new.dat" "$work/$name.raw" >/dev/null \
    || fail "cannot load $root/DADES/$name.dat"
done
for name in FinquesV DepartaV CobramV; do
  rm -f "$root/DADES/$name.dat-lock" "$root/DADES/$name.dat-wal" "$root/DADES/$name.dat-shm"
  mv -f "$root/DADES/$name.new.dat" "$root/DADES/$name.dat" || fail "cannot put $name.dat in place"
  rm -f "$root/DADES/$name.new.dat-lock" "$root/DADES/$name.new.dat-wal" "$root/DADES/$name.new.dat-shm"
done
echo "demo-data: $("$bin/qubrec" stat "$root/DADES/CobramV.dat" | sed -n 's/^records[^0-9]*\([0-9][0-9]*\).*/\1/p' | head -n 1) receipts ready"
