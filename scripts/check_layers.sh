#!/usr/bin/env bash
# Checks that no source file includes a header of a higher layer than its
# own (the layers of src/CMakeLists.txt; recman and QUBPRINT are their own).
# Prints each wrong include and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# The layer of a file or header path (relative to the repository or to src/).
layer_of() {
  case "$1" in
    recman/*|recman.h|recman_*.h)             echo 1 ;;
    src/platform/byte_order.h|platform/byte_order.h) echo 1 ;;
    src/platform/*|platform/*)                 echo 2 ;;
    src/text/packed.*|text/packed.*)           echo 3 ;;
    src/session/*|session/*)                   echo 4 ;;
    src/text/*|text/*)                         echo 5 ;;
    src/screen/*|screen/*|src/input/*|input/*) echo 6 ;;
    qubprint/*)                                echo 7 ;;
    src/records/*|records/*|src/print/*|print/*) echo 8 ;;
    src/report/*|report/*|src/forms/*|forms/*|src/tools/*|tools/*) echo 9 ;;
    *)                                         echo 0 ;;
  esac
}

bad=0
while IFS= read -r file; do
  own=$(layer_of "$file")
  [ "$own" = 0 ] && continue
  # recman's tool program (not its library) may read the session and the
  # module's texts, for the language of its messages.
  [[ "$file" == recman/*_main.cpp ]] && own=5
  while IFS= read -r header; do
    # QUBPRINT's own headers are named without a folder.
    [[ "$file" == qubprint/* && "$header" != */* ]] && continue
    # recman's headers are named without a folder too.
    [[ "$file" == recman/* && "$header" != */* ]] && continue
    theirs=$(layer_of "$header")
    [ "$theirs" = 0 ] && continue
    ok=1
    if [ "$theirs" -gt "$own" ]; then ok=0; fi
    # QUBPRINT stands beside the records and the report, not under them,
    # and recman knows nothing of the module but the byte order of numbers.
    if [[ "$file" == qubprint/* && "$theirs" -ge 7 && "$header" == */* ]]; then ok=0; fi
    if [[ "$file" == recman/* && "$file" != recman/*_main.cpp && "$theirs" -gt 1 ]]; then ok=0; fi
    if [ "$ok" = 0 ]; then
      echo "$file: includes \"$header\" of a higher layer"
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find src recman qubprint -name '*.cpp' -o -name '*.h' | sort)

if [ "$bad" = 0 ]; then echo "layers: no include of a higher layer"; fi
exit "$bad"
