#!/usr/bin/env bash
# Shows a program of ours under Wine, for scripts/run.sh:
#   show-program.sh window PROGRAM       runs it on the caller's display until it is closed
#   show-program.sh screenshot PROGRAM   runs it in a Wine virtual desktop on the (virtual)
#                                        display, saves a screenshot under build/screenshots/,
#                                        prints its path and closes the program
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/program-window.sh

mode=$1
program=$2

if [[ "$mode" == window ]]; then
    wine "$program"
    exit 0
fi

# A Wine virtual desktop draws the window frames itself, since the virtual display has no
# window manager; its size leaves room around the dialog.
desktop_name="porvik-$$"
wine explorer "/desktop=${desktop_name},520x500" "$program" &
wine_pid=$!

if ! desktop_window="$(porvik_wait_for_window "^${desktop_name}")"; then
    kill "$wine_pid" 2>/dev/null || true
    exit 1
fi

# Let the dialog come up and the board connect, then make it the active window with a click on
# its caption (it sits at the desktop's top left).
sleep 4
xdotool mousemove --window "$desktop_window" 150 10 click 1 || true
sleep 0.5
porvik_save_screenshot "$desktop_window" porvik

# Esc ends the dialog, and with it the program.
xdotool key Escape || true
porvik_wait_for_exit "$wine_pid"
