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
source "$ROOT/scripts/lib/board-server.sh"
porvik_board_arguments "$@"
if ((decoys > 0)); then
    echo "USB boards come without decoys: use with-uhid-boards.sh for those" >&2
    exit 2
fi

porvik_run_beside_boards "$controller" PORVIK_USB_SOCKET "--boards $boards" "${board_command[@]}"
