#!/usr/bin/env bash
# The collections listing over a million receipts, side by side with the
# ways around it:
#   (a) lstcobra-report writing the print file;
#   (b) the sqlite3 command-line program, one SQL query over the same three
#       data files (joined on the key bytes, the same filter, the same
#       columns) written into a file;
#   (c) qubrec dump of the collections file to /dev/null: reading every
#       receipt once, the least any listing must do;
#   (d) with LSTCOBRA_PG naming a PostgreSQL server (scripts/pgserver.sh),
#       lstcobra-report on a second installation whose three data files are
#       link files to that server (filled once by qubrec copy); its print
#       file must equal (a)'s byte for byte.
# Two listings: the whole range, and one year of collection dates over all
# buildings. Each command runs RUNS times, interleaved; the table shows the
# median wall and CPU seconds and the largest peak memory (/usr/bin/time -v).
#
#   bash bench/listing_bench.sh [BIN_DIR] [WORK_DIR] [RUNS]
#
# BIN_DIR defaults to build/release/bin, WORK_DIR to build/bench-listing
# (the data files take about 110 MB and are made once), RUNS to 3.
# Settings through the environment: BENCH_RECEIPTS (1000000),
# BENCH_BUILDINGS (999), BENCH_UNITS (10).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(cd "${1:-build/release/bin}" && pwd)
work=${2:-build/bench-listing}
runs=${3:-3}
receipts=${BENCH_RECEIPTS:-1000000}
buildings=${BENCH_BUILDINGS:-999}
units=${BENCH_UNITS:-10}

for tool in demodata qubrec lstcobra-report; do
  [ -x "$bin/$tool" ] || { echo "listing_bench: $bin/$tool is missing: build first" >&2; exit 1; }
done
command -v sqlite3 >/dev/null || { echo "listing_bench: sqlite3 is missing (bash scripts/deps.sh)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "listing_bench: /usr/bin/time is missing (bash scripts/deps.sh)" >&2; exit 1; }

mkdir -p "$work"
work=$(cd "$work" && pwd)
root=$work/root
term=$work/term
out=$work/out
mkdir -p "$root/DADES" "$term" "$out"
cp install/demo/Vurn.ini "$root/"
mkdir -p "$root/ddf" && cp install/demo/ddf/*.xdf "$root/ddf/"

# The data, made once for a given size.
stamp="seed 1, $buildings buildings, $units units, $receipts receipts"
if [ "$(cat "$work/data.stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "making the data: $stamp"
  rm -f "$work/data.stamp"
  mkdir -p "$work/raw"
  "$bin/demodata" --seed 1 --buildings "$buildings" --units "$units" --total-receipts "$receipts" \
    --first-year 2020 --years 5 --out "$work/raw"
  for name in FinquesV DepartaV CobramV; do
    rm -f "$root/DADES/$name.dat" "$root/DADES/$name.dat-lock" "$root/DADES/$name.dat-wal" "$root/DADES/$name.dat-shm"
    "$bin/qubrec" create "$root/DADES/$name.dat" "$root/ddf/$name.xdf" >/dev/null
    "$bin/qubrec" load "$root/DADES/$name.dat" "$work/raw/$name.raw"
  done
  rm -rf "$work/raw"
  echo "$stamp" > "$work/data.stamp"
fi

# The same data on the server.
pgroot=""
if [ -n "${LSTCOBRA_PG:-}" ]; then
  pgroot=$work/root-pg
  mkdir -p "$pgroot/DADES" "$pgroot/ddf"
  cp install/demo/Vurn.ini "$pgroot/"
  cp install/demo/ddf/*.xdf "$pgroot/ddf/"
  for name in FinquesV DepartaV CobramV; do
    table=lb_$(echo "$name" | tr 'A-Z' 'a-z')
    want=$("$bin/qubrec" stat "$root/DADES/$name.dat" | sed -n 's/^records: //p')
    have=$("$bin/qubrec" stat "$pgroot/DADES/$name.dat" 2>/dev/null | sed -n 's/^records: //p' || true)
    if [ "$want" != "$have" ] || [ "$(cat "$work/data.stamp")" != "$(cat "$work/data-pg.stamp" 2>/dev/null)" ]; then
      echo "copying $name to the server"
      rm -f "$pgroot/DADES/$name.dat"
      "$bin/qubrec" link "$pgroot/DADES/$name.dat" "$LSTCOBRA_PG" "$table"
      # A table left by an earlier run goes: copy makes a new file.
      # (A new server has no catalogue yet.)
      psql -X -q "$LSTCOBRA_PG" -c "SET client_min_messages = warning; DROP TABLE IF EXISTS rm_$table; DO \$\$ BEGIN
        IF to_regclass('recman_files') IS NOT NULL THEN DELETE FROM recman_files WHERE name = '$table'; END IF; END \$\$" >/dev/null
      "$bin/qubrec" copy "$root/DADES/$name.dat" "$pgroot/DADES/$name.dat"
    fi
  done
  cp "$work/data.stamp" "$work/data-pg.stamp"
fi

printf '[Menu]\r\nTitol=FINQUES\r\nNomMenu=LSTCOBRA\r\n[Terminal]\r\nDir=%s/\r\n' "$term" > "$term/Sessio.ini"
printf '[Sistema]\r\nData=20251231\r\nSortida=PANTALLA\r\nIdioma=CAT\r\n' > "$term/VurnTerm.ini"
export QUBROOT=$root/ QUBTMP=$term/ QUBEXE=$bin/

# One byte of the hexadecimal text h of a record, as a number (offset from 0).
byte() {
  echo "((instr('0123456789ABCDEF',substr(h,$(($1 * 2 + 1)),1))-1)*16+instr('0123456789ABCDEF',substr(h,$(($1 * 2 + 2)),1))-1)"
}
# The two digits of a packed byte.
digits() { echo "($(byte "$1")-128)"; }
# A packed date at an offset, as the listing shows it: D/M/YYYY.
date_text() {
  echo "printf('%-10s', printf('%d/%d/%d', $(digits $(($1 + 3))), $(digits $(($1 + 2))), $(digits "$1")*100+$(digits $(($1 + 1)))))"
}

# The listing as one query: receipts of kind P in state C or D collected
# between two packed dates, for all buildings, in key order, each with its
# building's and unit's texts or the texts for a missing one.
listing_sql() {
  local from=$1 to=$2 result=$3
  local amount="($(byte 13)+$(byte 14)*256+$(byte 15)*65536+$(byte 16)*16777216)"
  cat <<SQL
ATTACH '$root/DADES/FinquesV.dat' AS f;
ATTACH '$root/DADES/DepartaV.dat' AS d;
.output $result
SELECT printf('%d%02d%d%02dV  %-30s %-12s %-30s  %s %s %12s %12s',
    $(digits 0) % 10, $(digits 1), $(digits 2) % 10, $(digits 3),
    CASE WHEN b.data IS NULL THEN '*** finca inexistente ***'
         WHEN substr(b.data,142,1) = X'50' THEN coalesce(CAST(substr(u.data,99,30) AS TEXT), '')
         ELSE CAST(substr(b.data,9,30) AS TEXT) END,
    coalesce(CAST(substr(u.data,39,10) AS TEXT), ''),
    coalesce(CAST(substr(u.data,9,30) AS TEXT), '*** piso inexistente ***'),
    $(date_text 4), $(date_text 9),
    CASE WHEN substr(c.data,18,1) = X'43' THEN printf('%.2f', (CASE WHEN $amount >= 2147483648 THEN $amount - 4294967296 ELSE $amount END) / 100.0) ELSE '' END,
    CASE WHEN substr(c.data,18,1) = X'44' THEN printf('%.2f', (CASE WHEN $amount >= 2147483648 THEN $amount - 4294967296 ELSE $amount END) / 100.0) ELSE '' END)
FROM (SELECT hex(data) AS h, data, k0, pos FROM main.records
      WHERE k0 >= X'8081' AND substr(k0,1,2) <= X'E3E3'
        AND substr(data,39,1) = X'50' AND substr(data,18,1) IN (X'43', X'44')
        AND substr(data,10,4) BETWEEN $from AND $to) AS c
LEFT JOIN f.records AS b ON b.k0 = substr(c.data,1,2)
LEFT JOIN d.records AS u ON u.k0 = substr(c.data,1,4)
ORDER BY c.k0, c.pos;
SQL
}

# Runs a command under /usr/bin/time; appends "wall cpu peakKB" to a file.
measure() {
  local into=$1; shift
  /usr/bin/time -f '%e %U %S %M' -o "$out/time.tmp" "$@" >/dev/null 2>"$out/stderr.tmp" \
    || { echo "listing_bench: failed: $*" >&2; cat "$out/stderr.tmp" >&2; exit 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$out/time.tmp" >> "$into"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

report_row() {
  local name=$1 file=$2
  printf '| %s | %s | %s | %s |\n' "$name" \
    "$(cut -d' ' -f1 "$file" | median)" "$(cut -d' ' -f2 "$file" | median)" \
    "$(cut -d' ' -f3 "$file" | sort -n | tail -n 1)"
}

run_listing() {
  local title=$1 from_text=$2 to_text=$3 from_packed=$4 to_packed=$5
  local tag=${title// /-}
  listing_sql "$from_packed" "$to_packed" "$out/$tag.sql.txt" > "$out/$tag.sql"
  rm -f "$out/$tag".{a,b,c,d}
  for ((i = 0; i < runs; i++)); do
    measure "$out/$tag.a" "$bin/lstcobra-report" --from "$from_text" --to "$to_text" \
      --first-building 1 --last-building 9999
    if [ -n "$pgroot" ]; then
      cp "$term/qubprint.tmp" "$out/$tag.print-sqlite"
      measure "$out/$tag.d" env QUBROOT="$pgroot/" "$bin/lstcobra-report" --from "$from_text" --to "$to_text" \
        --first-building 1 --last-building 9999
      cmp -s "$out/$tag.print-sqlite" "$term/qubprint.tmp" \
        || echo "listing_bench: the print files of (a) and (d) differ" >&2
    fi
    measure "$out/$tag.b" sqlite3 -bail -init "$out/$tag.sql" "$root/DADES/CobramV.dat" .quit
    measure "$out/$tag.c" sh -c "exec \"$bin/qubrec\" dump \"$root/DADES/CobramV.dat\" >/dev/null"
  done
  # Both listings must hold the same receipts.
  local lines_a lines_b
  lines_a=$(grep -ac '^ 1 ,[0-9]*V,' "$term/qubprint.tmp" || true)
  lines_b=$(wc -l < "$out/$tag.sql.txt")
  echo
  echo "### $title: $lines_a receipts listed (SQL query: $lines_b rows), $runs runs"
  echo
  echo "| command | wall s (median) | CPU s (median) | peak memory KB (max) |"
  echo "|---|---|---|---|"
  report_row "(a) lstcobra-report" "$out/$tag.a"
  report_row "(b) sqlite3 query" "$out/$tag.b"
  report_row "(c) qubrec dump" "$out/$tag.c"
  if [ -n "$pgroot" ]; then
    report_row "(d) lstcobra-report, files on the server" "$out/$tag.d"
  fi
  if [ "$lines_a" != "$lines_b" ]; then
    echo "listing_bench: the two listings differ in size" >&2
  fi
}

echo "## Collections listing, $receipts receipts, $(date -u +%Y-%m-%d), $(nproc) CPUs"
run_listing "whole range" 1/1/2000 31/12/2099 "X'94808181'" "X'94E38C9F'"
run_listing "one year" 1/1/2023 31/12/2023 "X'94978181'" "X'94978C9F'"
