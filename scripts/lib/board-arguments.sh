# What the scripts that run a command beside boards take: [--decoys N] [--boards M] -- COMMAND.
# porvik_board_arguments "$@" sets `decoys` (0 by default), `boards` (1) and the array
# `board_command`, or exits with code 2 and the usage.
porvik_board_arguments() {
    local usage="usage: $0 [--decoys N] [--boards M] -- COMMAND [ARGS...]"
    decoys=0
    boards=1
    while (($# > 0)); do
        case "$1" in
            --decoys) decoys=$2; shift 2 ;;
            --boards) boards=$2; shift 2 ;;
            --) shift; break ;;
            *) echo "$usage" >&2; exit 2 ;;
        esac
    done
    if (($# == 0)); then
        echo "$usage" >&2
        exit 2
    fi
    board_command=("$@")
}
