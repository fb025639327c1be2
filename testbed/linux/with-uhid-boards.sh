#!/usr/bin/env bash
# Runs a command beside uhid boards, where /dev/uhid is (as root in the VM of run-vm.sh):
#   testbed/linux/with-uhid-boards.sh [--decoys N] [--boards M] -- COMMAND [ARGS...]
# Plugs N decoys (another product of the board's vendor) and then M boards (1 by default),
# board K with serial number UB-000K at location uhid-port-K, each played by the firmware model
# of the native build's porvik_uhid_ctl, and runs COMMAND with BOARD_CTL exported: the commands
# of the Wine testbed's BOARD_CTL that both share (plug N, unplug N, stream-period N MS,
# habits N WORDS..., serial N [TEXT], adc N CHANNEL VALUE|wave, outputs N). Returns COMMAND's exit
# code, after the boards have gone.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
controller="$ROOT/build/native/testbed/linux/porvik_uhid_ctl"

source "$ROOT/scripts/lib/board-arguments.sh"
porvik_board_arguments "$@"

work="$(mktemp -d)"
export PORVIK_UHID_SOCKET="$work/boards.socket"
mkfifo "$work/ready"
"$controller" serve --decoys "$decoys" --boards "$boards" >"$work/ready" &
server=$!
stop_server() {
    if kill -0 "$server" 2>/dev/null; then
        "$controller" quit >/dev/null || kill "$server" 2>/dev/null || true
    fi
    wait "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap stop_server EXIT
if ! timeout 60 head -n 1 "$work/ready" | grep -q '^ready'; then
    echo "the uhid boards did not come up" >&2
    exit 1
fi

export BOARD_CTL="$controller"
status=0
"${board_command[@]}" || status=$?
exit "$status"
