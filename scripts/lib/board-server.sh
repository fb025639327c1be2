# Runs a command beside the boards of a Linux board controller's server (porvik_uhid_ctl or
# porvik_usb_ctl), as with-uhid-boards.sh and with-usb-boards.sh do:
#   porvik_run_beside_boards CONTROLLER SOCKET_VARIABLE "SERVE ARGUMENTS..." COMMAND [ARGS...]
# Starts "CONTROLLER serve ..." with its socket in a folder of its own (exported as
# SOCKET_VARIABLE), waits until it is ready, runs COMMAND with BOARD_CTL exported, then ends the
# server. Exits with COMMAND's exit code.
porvik_run_beside_boards() {
    local controller=$1 socket_variable=$2 serve_arguments=$3
    shift 3
    work="$(mktemp -d)"
    export "$socket_variable=$work/boards.socket"
    mkfifo "$work/ready"
    # shellcheck disable=SC2086 # the serve arguments are words
    "$controller" serve $serve_arguments >"$work/ready" &
    server=$!
    board_controller=$controller
    trap porvik_stop_board_server EXIT
    if ! timeout 60 head -n 1 "$work/ready" | grep -q '^ready'; then
        echo "the boards did not come up" >&2
        exit 1
    fi
    export BOARD_CTL="$controller"
    local status=0
    "$@" || status=$?
    exit "$status"
}

porvik_stop_board_server() {
    if kill -0 "$server" 2>/dev/null; then
        "$board_controller" quit >/dev/null || kill "$server" 2>/dev/null || true
    fi
    wait "$server" 2>/dev/null || true
    rm -rf "$work"
}
