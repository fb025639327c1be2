# Sourced by scripts/test.sh: runs steps that mostly wait beside the steps that compute, each
# writing its output to build/logs/NAME.log, which is shown once the step has ended.
# shellcheck shell=bash

PORVIK_ASIDE_NAMES=()
PORVIK_ASIDE_PIDS=()

# porvik_run_aside NAME COMMAND [ARGUMENTS...]: starts COMMAND (a program or a function of the
# calling script) in the background.
porvik_run_aside() {
    local name=$1
    shift
    mkdir -p build/logs
    rm -f "build/logs/$name.ended"
    echo "==== $name: started beside the rest, output in build/logs/$name.log ===="
    # A process group of its own, so that an early end can stop all of it. The step's end is
    # marked for porvik_await_aside, which another step aside may call.
    set -m
    (
        trap 'touch "build/logs/$name.ended"' EXIT
        "$@"
    ) >"build/logs/$name.log" 2>&1 &
    set +m
    PORVIK_ASIDE_NAMES+=("$name")
    PORVIK_ASIDE_PIDS+=("$!")
    trap porvik_stop_aside_runs EXIT
}

# porvik_await_aside NAME: from a step aside, waits until the step aside NAME has ended, however
# it ended.
porvik_await_aside() {
    echo "waiting for $1 to end"
    while [[ ! -e "build/logs/$1.ended" ]]; do
        sleep 2
    done
}

# Waits for every step started aside, shows each one's output, and fails when one failed.
porvik_end_aside_runs() {
    local index status failed=()
    for index in "${!PORVIK_ASIDE_PIDS[@]}"; do
        status=0
        wait "${PORVIK_ASIDE_PIDS[$index]}" || status=$?
        echo "==== ${PORVIK_ASIDE_NAMES[$index]} (exit $status) ===="
        cat "build/logs/${PORVIK_ASIDE_NAMES[$index]}.log"
        ((status == 0)) || failed+=("${PORVIK_ASIDE_NAMES[$index]}")
    done
    PORVIK_ASIDE_NAMES=()
    PORVIK_ASIDE_PIDS=()
    if ((${#failed[@]} > 0)); then
        # Again at the end, where a reader of only the run's last lines sees it.
        local name
        for name in "${failed[@]}"; do
            echo "==== $name failed: its lines that name a failure, then its last lines ====" >&2
            grep -n -i -E 'fail|error|timed out|timeout|abort|assert' "build/logs/$name.log" |
                tail -n 40 >&2 || true
            tail -n 25 "build/logs/$name.log" >&2
        done
        echo "failed: ${failed[*]}" >&2
        return 1
    fi
}

# When the script ends early, the steps it started end with it, and so does the display.
porvik_stop_aside_runs() {
    local pid
    for pid in "${PORVIK_ASIDE_PIDS[@]}"; do
        kill -TERM -- "-$pid" 2>/dev/null || true
    done
    porvik_stop_display
}
