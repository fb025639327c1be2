#!/usr/bin/env bash
# Runs a command beside USB boards on dummy_hcd's buses (as root in the VM of run-vm.sh, which
# loads dummy_hcd with two device controllers and mounts configfs):
#   testbed/linux/with-usb-boards.sh [--boards M] -- COMMAND [ARGS...]
# Plugs M boards (1 by default, 2 at most), board K with serial number USB-000K on the bus of
# dummy_udc.(K-1), each played by the firmware model of the native build's porvik_usb_ctl, and
# runs COMMAND with BOARD_CTL exported: the commands that both testbeds' controllers take (plug N,
# unplug N, stream-period N MS, habits N WORDS..., serial N [TEXT], adc N CHANNEL VALUE|wave,
# outputs N) and stop-reading N on|off, node N and reenumerate N. Returns COMMAND's exit code,
# after the boards have gone.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
controller="$ROOT/build/native/testbed/linux/porvik_usb_ctl"

source "$ROOT/scripts/lib/board-arguments.sh"
porvik_board_arguments "$@"
if ((decoys > 0)); then
    echo "USB boards come without decoys: use with-uhid-boards.sh for those" >&2
    exit 2
fi

work="$(mktemp -d)"
export PORVIK_USB_SOCKET="$work/boards.socket"
mkfifo "$work/ready"
"$controller" serve --boards "$boards" >"$work/ready" &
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
    echo "the USB boards did not come up" >&2
    exit 1
fi

export BOARD_CTL="$controller"
status=0
"${board_command[@]}" || status=$?
exit "$status"
