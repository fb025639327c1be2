#!/usr/bin/env bash
# Installs what is missing, builds the Windows programs and starts Porvik.exe under Wine beside a
# virtual board that Wine's own HID stack serves (scripts/with-board.sh). With no X display it
# runs in a virtual one, saves a screenshot under build/screenshots/, prints its path and closes
# the program.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/wine-env.sh

porvik_install_missing
cmake --preset windows >/dev/null
cmake --build --preset windows -j2 --target Porvik porvik_board_ctl

program="$PWD/build/windows/src/platform/win32/Porvik.exe"
mode=screenshot
if [[ -n "${DISPLAY:-}" ]]; then
    mode=window
fi
exec bash scripts/with-board.sh -- bash scripts/lib/show-program.sh "$mode" "$program"
