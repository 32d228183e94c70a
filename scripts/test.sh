#!/usr/bin/env bash
# The test command: installs what is missing, starts a private PostgreSQL
# server (scripts/pgserver.sh) for the record manager's server back end,
# builds a warnings-clean Release build and an ASan+UBSan build (clang, with
# the fuzz targets), runs the whole test suite on both, then runs every fuzz
# target for a short time.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bash scripts/deps.sh
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-20}

echo "== Layers (no include of a higher layer)"
bash scripts/check_layers.sh

# A private PostgreSQL server for the record manager's server back end,
# stopped however this script ends.
pgdir=$(mktemp -d /tmp/lstcobra-pg.XXXXXX)
stop_server() { bash "$top/scripts/pgserver.sh" stop "$pgdir" || true; rm -rf "$pgdir"; }
trap stop_server EXIT
LSTCOBRA_PG=$(bash scripts/pgserver.sh start "$pgdir")
export LSTCOBRA_PG
echo "== PostgreSQL server: $LSTCOBRA_PG"

echo "== Release build (warnings are errors)"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DLSTCOBRA_WERROR=ON >/dev/null
cmake --build build/release -j "$jobs"
echo "== Release tests"
(cd build/release && ctest --output-on-failure -j "$jobs")

echo "== ASan+UBSan build (clang, fuzz targets included)"
CC=clang CXX=clang++ cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLSTCOBRA_WERROR=ON -DLSTCOBRA_SANITIZE=ON -DLSTCOBRA_FUZZ=ON >/dev/null
cmake --build build/asan -j "$jobs"
echo "== ASan+UBSan tests"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd build/asan && ctest --output-on-failure -j "$jobs")

echo "== Fuzz targets (${fuzz_seconds} s each)"
shopt -s nullglob
for f in build/asan/bin/*_fuzz; do
  name=$(basename "$f")
  corpus="build/asan/fuzz-corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "-- $name"
  "$f" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" "${seeds[@]}" \
    > "build/asan/$name.log" 2>&1 || { tail -50 "build/asan/$name.log"; exit 1; }
done
echo "all tests and fuzz runs passed"
