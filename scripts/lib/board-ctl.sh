#!/usr/bin/env bash
# $BOARD_CTL of scripts/with-board.sh: passes one command to the running board controller.
#   plug N | unplug N | stream-period N MS
set -euo pipefail
exec wine "$PORVIK_BOARD_CONTROLLER" "$@"
