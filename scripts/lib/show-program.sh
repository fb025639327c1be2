#!/usr/bin/env bash
# Shows a program of ours under Wine, for scripts/run.sh:
#   show-program.sh window PROGRAM       runs it on the caller's display until it is closed
#   show-program.sh screenshot PROGRAM   runs it in a Wine virtual desktop on the (virtual)
#                                        display, saves a screenshot under build/screenshots/,
#                                        prints its path and closes the program
set -euo pipefail
cd "$(dirname "$0")/../.."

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

desktop_window=""
for _ in $(seq 100); do
    desktop_window="$(xdotool search --name "^${desktop_name}" 2>/dev/null | head -n 1 || true)"
    [[ -n "$desktop_window" ]] && break
    sleep 0.2
done
if [[ -z "$desktop_window" ]]; then
    echo "the program's window did not appear" >&2
    kill "$wine_pid" 2>/dev/null || true
    exit 1
fi

# Let the dialog come up and the board connect, then make it the active window with a click on
# its caption (it sits at the desktop's top left).
sleep 4
xdotool mousemove --window "$desktop_window" 150 10 click 1 || true
sleep 0.5
mkdir -p build/screenshots
shot="$PWD/build/screenshots/porvik-$(date +%Y%m%d-%H%M%S).png"
import -window "$desktop_window" "$shot"
echo "screenshot: $shot"

# Esc ends the dialog, and with it the program.
xdotool key Escape || true
for _ in $(seq 50); do
    kill -0 "$wine_pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$wine_pid" 2>/dev/null; then
    kill "$wine_pid" 2>/dev/null || true
fi
wait "$wine_pid" 2>/dev/null || true
