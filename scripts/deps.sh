#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need,
# only those that are missing.
set -euo pipefail
need=(build-essential cmake pkg-config clang libclang-rt-14-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      libncurses-dev libsqlite3-dev sqlite3 libharfbuzz-dev libfontconfig-dev zlib1g-dev libdeflate-dev fonts-dejavu-core libhpdf-dev
      postgresql libpq-dev util-linux
      tmux poppler-utils qpdf cups-client time
      libisal-dev python3-openpyxl)
missing=()
for p in "${need[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
