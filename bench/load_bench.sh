#!/usr/bin/env bash
# Many terminals at once: N processes list a year of receipts over all
# buildings (lstcobra-report) again and again while two writer processes
# add receipts dated 2031 through the record manager's ordinary insert, one
# record a call, BENCH_PACE records a second each (20), for
# N = 1, 4, 16 and 32, about a minute each; on SQLite and, with LSTCOBRA_PG
# naming a server (scripts/pgserver.sh), on the server. Each run is one
# call of the loadrun program (built with the tests), which checks every
# listing against the one made with no load and every writer's records
# afterwards, and prints the figures; this script makes the data and the
# table.
#
#   bash bench/load_bench.sh [BIN_DIR] [WORK_DIR] [SECONDS] ["N ..."]
#
# BIN_DIR defaults to build/release/bin, WORK_DIR to /tmp/lstcobra-load-bench
# (the data, about 25 MB, is made once), SECONDS to 60, the readers to
# "1 4 16 32". Settings through the environment: BENCH_RECEIPTS (200000),
# BENCH_BUILDINGS (999), BENCH_UNITS (10), BENCH_PACE (20), BENCH_ROUNDS (1:
# with more, every N is run that many times, in rounds, and the table gives
# the median of each figure), BENCH_BACKENDS ("sqlite", and "server" with
# LSTCOBRA_PG).
#
# "machine CPU s a listing" is the processor time the whole machine spent
# during a run (listings, writers, a local server, the benchmark itself)
# over the listings made: C processors cannot make more than C over it
# listings a second, however the listings take turns.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(cd "${1:-build/release/bin}" && pwd)
work=${2:-/tmp/lstcobra-load-bench}
seconds=${3:-60}
counts=${4:-1 4 16 32}
receipts=${BENCH_RECEIPTS:-200000}
buildings=${BENCH_BUILDINGS:-999}
units=${BENCH_UNITS:-10}
pace=${BENCH_PACE:-20}

for tool in demodata qubrec lstcobra-report loadrun; do
  [ -x "$bin/$tool" ] || { echo "load_bench: $bin/$tool is missing: build first" >&2; exit 1; }
done

mkdir -p "$work"
work=$(cd "$work" && pwd)
root=$work/root
mkdir -p "$root/DADES" "$root/ddf"
cp install/demo/Vurn.ini "$root/"
cp install/demo/ddf/*.xdf "$root/ddf/"

# The data, made once for a given size; each run of the benchmark starts
# from it (the writers' records of earlier runs go).
stamp="seed 1, $buildings buildings, $units units, $receipts receipts"
if [ "$(cat "$work/data.stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "making the data: $stamp" >&2
  rm -f "$work/data.stamp"
  rm -rf "$work/raw" && mkdir -p "$work/raw"
  "$bin/demodata" --seed 1 --buildings "$buildings" --units "$units" --total-receipts "$receipts" \
    --first-year 2020 --years 5 --out "$work/raw" >&2
  echo "$stamp" > "$work/data.stamp"
fi
load_data() {  # the three files of an installation, made anew from the raw records
  local into=$1 name
  for name in FinquesV DepartaV CobramV; do
    rm -f "$into/DADES/$name.dat" "$into/DADES/$name.dat-lock" "$into/DADES/$name.dat-wal" "$into/DADES/$name.dat-shm"
    "$bin/qubrec" create "$into/DADES/$name.dat" "$into/ddf/$name.xdf" >/dev/null
    "$bin/qubrec" load "$into/DADES/$name.dat" "$work/raw/$name.raw" >/dev/null
  done
}
load_data "$root"

backends="sqlite"
if [ -n "${LSTCOBRA_PG:-}" ]; then
  backends="sqlite server"
  pgroot=$work/root-pg
  mkdir -p "$pgroot/DADES" "$pgroot/ddf"
  cp install/demo/Vurn.ini "$pgroot/"
  cp install/demo/ddf/*.xdf "$pgroot/ddf/"
  for name in FinquesV DepartaV CobramV; do
    table=ld_$(echo "$name" | tr 'A-Z' 'a-z')
    rm -f "$pgroot/DADES/$name.dat"
    psql -X -q "$LSTCOBRA_PG" -c "DROP TABLE IF EXISTS rm_$table; DELETE FROM recman_files WHERE name = '$table'" \
      >/dev/null 2>&1 || true
    "$bin/qubrec" link "$pgroot/DADES/$name.dat" "$LSTCOBRA_PG" "$table"
    "$bin/qubrec" copy "$root/DADES/$name.dat" "$pgroot/DADES/$name.dat" >/dev/null
  done
fi

# One figure of loadrun's line.
# BENCH_BACKENDS picks among them ("server" alone, say).
backends=${BENCH_BACKENDS:-$backends}

figure() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"; }

status=0
rounds=${BENCH_ROUNDS:-1}
echo "## Many terminals at once, $receipts receipts, $(date -u +%Y-%m-%d), $(nproc) CPUs, ${seconds} s per run, writers at $pace records/s each"
[ "$rounds" -gt 1 ] && echo && echo "$rounds rounds of N = $counts, one after the other; each figure the median of its rounds (longest write: the longest; failures: all of them)"
echo
echo "| back end | N | listings/min | median s | p95 s | alone s | p95/alone | CPU s a listing (alone) | machine CPU s a listing | writes/s | longest write s | failures |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
for backend in $backends; do
  installation=$root
  [ "$backend" = server ] && installation=$pgroot
  runs=$(mktemp)
  # Rounds over every N, so that a slow spell of the machine falls on every
  # N alike rather than on one.
  for ((round = 1; round <= rounds; ++round)); do
    for n in $counts; do
      line=$("$bin/loadrun" --bin "$bin" --root "$installation" --work "$work/run-$backend-$n" --readers "$n" \
        --writers 2 --seconds "$seconds" --from 01/01/2023 --to 31/12/2023 --buildings "$buildings" --pace "$pace") || status=1
      echo "$line" >> "$work/runs.txt"
      echo "$n $line" >> "$runs"
    done
  done
  for n in $counts; do
    lines=$(awk -v n="$n" '$1 == n' "$runs")
    of() { while IFS= read -r l; do figure "$1" "$l"; done <<<"$lines" | median; }
    failed=0
    longest=0
    while IFS= read -r l; do
      failed=$(( failed + $(figure failures "$l") + $(figure differing "$l") + $(figure write_failures "$l") \
        + $(figure lost "$l") ))
      longest=$(awk -v a="$longest" -v b="$(figure longest_write "$l")" 'BEGIN { print (b > a ? b : a) }')
    done <<<"$lines"
    printf '| %s | %s | %s | %s | %s | %s | %.1f | %s (%s) | %s | %s | %s | %s |\n' "$backend" "$n" \
      "$(of per_minute)" "$(of median)" "$(of p95)" "$(of alone)" \
      "$(awk -v a="$(of p95)" -v b="$(of alone)" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
      "$(of cpu_median)" "$(of cpu_alone)" "$(of machine_cpu)" \
      "$(of written_per_second)" "$longest" "$failed"
  done
  rm -f "$runs"
done
[ "$status" = 0 ] || echo "load_bench: some run failed, lost or differed: see $work/runs.txt and $work/run-*" >&2
exit "$status"
