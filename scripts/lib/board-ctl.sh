#!/usr/bin/env bash
# $BOARD_CTL of scripts/with-board.sh: passes one command to the running board controller.
#   plug N | unplug N | stream-period N MS | stall-writes N on|off (board N stops or resumes
#   taking output reports; each write waits meanwhile) | sent N (prints how many input reports
#   board N sent)
set -euo pipefail
exec wine "$PORVIK_BOARD_CONTROLLER" "$@"
