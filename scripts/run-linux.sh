#!/usr/bin/env bash
# Installs what is missing, builds the native Linux program and starts `porvik --demo` (the
# program on a simulated board). With no X display it runs in a virtual one, saves a screenshot
# under build/screenshots/, prints its path and closes the program.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/wine-env.sh
source scripts/lib/program-window.sh

# Wine and the cross compiler serve the Windows build only.
unset 'PORVIK_TOOL_PACKAGES[wine]' 'PORVIK_TOOL_PACKAGES[x86_64-w64-mingw32-g++-posix]' \
    'PORVIK_TOOL_PACKAGES[x86_64-w64-mingw32-windres]'
PORVIK_EXTRA_PACKAGES=("${PORVIK_LINUX_PROGRAM_PACKAGES[@]}")
porvik_install_missing
cmake --preset native >/dev/null
cmake --build --preset native -j2 --target porvik

program="$PWD/build/native/bin/porvik"

if [[ -n "${DISPLAY:-}" ]]; then
    exec "$program" --demo
fi

porvik_ensure_display
"$program" --demo &
program_pid=$!

if ! window="$(porvik_wait_for_window '^Porvik$')"; then
    kill "$program_pid" 2>/dev/null || true
    exit 1
fi

# Let the simulated board connect and answer, then take the dialog alone: the virtual display
# has no window manager, so there is no frame to take with it.
sleep 2
porvik_save_screenshot "$window" porvik-linux

# Esc ends the dialog, and with it the program.
xdotool windowfocus --sync "$window" key Escape 2>/dev/null || true
porvik_wait_for_exit "$program_pid"
