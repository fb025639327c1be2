#!/usr/bin/env bash
# Runs a command beside virtual boards that Wine's own HID stack serves:
#   bash scripts/with-board.sh [--decoys N] [--boards M] -- COMMAND [ARGS...]
# Builds the controller and drivers when needed, prepares the Wine prefix build/board-prefix, or
# PORVIK_BOARD_PREFIX when set (fresh when the drivers changed, since Wine never unloads a
# driver), gives a virtual display
# when there is none, plugs N decoys (other HID devices) and then M boards (1 by default) with
# their firmware running, and runs COMMAND with WINEPREFIX, DISPLAY and BOARD_CTL exported.
# `$BOARD_CTL unplug N`, `$BOARD_CTL plug N`, `$BOARD_CTL stream-period N MS`,
# `$BOARD_CTL stall-writes N on|off`, `$BOARD_CTL habits N WORDS...`, `$BOARD_CTL serial N TEXT`
# and `$BOARD_CTL adc N CHANNEL VALUE|wave` (see the README) change board N (counted from 1 in the
# order first plugged) and return once the change is done. Returns
# COMMAND's exit code, after everything is unplugged and every process it started has ended.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/wine-env.sh

source scripts/lib/board-arguments.sh
porvik_board_arguments "$@"

porvik_install_missing
if [[ ! -f build/windows/build.ninja ]]; then
    cmake --preset windows >/dev/null
fi
cmake --build --preset windows -j2 --target porvik_board_ctl >/dev/null

testbed="$PWD/build/windows/testbed/wine"
controller="$testbed/porvik_board_ctl.exe"
prefix="${PORVIK_BOARD_PREFIX:-$PWD/build/board-prefix}"
drivers_version="$(cat "$testbed"/drivers/virtual_board*.{sys,inf} | sha256sum | cut -c1-16)"

export WINEPREFIX="$prefix" WINEDEBUG=-all
if [[ ! -f "$prefix/.porvik-drivers-$drivers_version" ]]; then
    # A driver that Wine has loaded stays loaded: new drivers need a new prefix.
    if [[ -d "$prefix" ]]; then
        wineserver -k 2>/dev/null || true
        rm -rf "$prefix"
    fi
fi

porvik_ensure_display
porvik_ensure_wine_prefix "$prefix"

if [[ ! -f "$prefix/.porvik-drivers-$drivers_version" ]]; then
    wine "$controller" install
    # Wine starts the bus's service only in a later session of the prefix.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    touch "$prefix/.porvik-drivers-$drivers_version"
fi

ready="$(mktemp -d)"
mkfifo "$ready/out"
wine "$controller" serve --decoys "$decoys" --boards "$boards" >"$ready/out" &
server_pid=$!

stop_server() {
    if kill -0 "$server_pid" 2>/dev/null; then
        timeout 60 wine "$controller" quit || kill "$server_pid" 2>/dev/null || true
    fi
    wait "$server_pid" 2>/dev/null || true
    rm -rf "$ready"
    # Wine's own processes of the prefix (services, the driver host) end with its server. One
    # that outlives the wait would hold the caller's output open (ctest waits for it): ended.
    timeout 30 wineserver -w 2>/dev/null || wineserver -k 2>/dev/null || true
    porvik_stop_display
}
trap stop_server EXIT

if ! timeout 120 head -n 1 "$ready/out" | grep -q '^ready'; then
    echo "the virtual boards did not come up" >&2
    exit 1
fi

export BOARD_CTL="$PWD/scripts/lib/board-ctl.sh"
export PORVIK_BOARD_CONTROLLER="$controller"
status=0
"${board_command[@]}" || status=$?
exit "$status"
