#!/usr/bin/env bash
# Installs what is missing, builds both builds and runs every test: the native build's tests,
# then the Windows build's tests under Wine in a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/wine-env.sh

porvik_install_missing

cmake --preset native
cmake --build --preset native -j2
ctest --preset native

cmake --preset windows
cmake --build --preset windows -j2
# The Windows tests open windows: keep them off any desktop the caller has.
unset DISPLAY
porvik_ensure_display
porvik_ensure_wine_prefix
ctest --preset windows
