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
source "$ROOT/scripts/lib/board-server.sh"
porvik_board_arguments "$@"

porvik_run_beside_boards "$controller" PORVIK_UHID_SOCKET "--decoys $decoys --boards $boards" \
    "${board_command[@]}"
