#!/usr/bin/env bash
# Runs LSTCOBRA on the demo installation: installs what is missing, builds the
# programs, prepares this user's terminal directory and starts the module.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

# The build takes about a minute on a fresh machine: a line per step on the
# terminal, the whole output in a log file, named when something fails.
mkdir -p build
log="$top/build/run.log"
: > "$log"
failed() {
  echo "run.sh: $1 failed; the whole output is in $log" >&2
  tail -n 20 "$log" >&2
  exit 1
}
echo "Checking the packages the build needs..."
bash scripts/deps.sh >>"$log" 2>&1 || failed "installing the packages"
echo "Configuring the build (build/run)..."
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DLSTCOBRA_TESTS=OFF -DLSTCOBRA_BENCH=OFF >>"$log" 2>&1 ||
  failed "configuring the build"
echo "Building the programs..."
# Only the step lines reach the terminal ("[ 42%] Building CXX object ...").
set +e
cmake --build build/run -j "$(nproc)" 2>&1 | tee -a "$log" | grep --line-buffered -E '^\[ *[0-9]+%\]'
built=${PIPESTATUS[0]}
set -e
[ "$built" -eq 0 ] || failed "building the programs"

# The terminal's temporary directory, with the files the suite's menu leaves.
term="${LSTCOBRA_TERMINAL_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/lstcobra/terminal}"
mkdir -p "$term"
if [ ! -f "$term/Sessio.ini" ]; then
  printf '[Menu]\r\nTitol=FINQUES\r\nNomMenu=LSTCOBRA\r\nOperador=DEMO\r\nQubTipOper=1\r\n[Terminal]\r\nDir=%s/\r\n' "$term" > "$term/Sessio.ini"
fi
# VurnTerm.ini is written anew each time: the session date is today's.
language=$(sed -n 's/^Idioma=\(.*\)\r$/\1/p' "$term/VurnTerm.ini" 2>/dev/null || true)
printf '[Pantalla]\r\nSeleccio=0\r\nCol0=15010701000700070007\r\n[Sistema]\r\nData=%s\r\nSortida=PANTALLA\r\nIdioma=%s\r\n' \
  "$(date +%Y%m%d)" "${LSTCOBRA_LANGUAGE:-${language:-CAT}}" > "$term/VurnTerm.ini"

echo "Preparing the demo data..."
bash scripts/demo-data.sh build/run/bin "$top/install/demo" >>"$log" 2>&1 || failed "preparing the demo data"

export QUBROOT="$top/install/demo/"
export QUBEXE="$top/build/run/bin/"
export QUBTMP="$term/"
exec "$top/build/run/bin/lstcobra"
