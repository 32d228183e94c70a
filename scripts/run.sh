#!/usr/bin/env bash
# Runs LSTCOBRA on the demo installation: installs what is missing, builds the
# programs, prepares this user's terminal directory and starts the module.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bash scripts/deps.sh
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DLSTCOBRA_TESTS=OFF -DLSTCOBRA_BENCH=OFF >/dev/null
cmake --build build/run -j "$(nproc)" >/dev/null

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

bash scripts/demo-data.sh build/run/bin "$top/install/demo"

export QUBROOT="$top/install/demo/"
export QUBEXE="$top/build/run/bin/"
export QUBTMP="$term/"
exec "$top/build/run/bin/lstcobra"
