#!/usr/bin/env bash
# porvik-cli beside two boards and a decoy on a real HID stack: under Wine beside virtual boards
# (scripts/with-board.sh --boards 2 --decoys N) and in the VM beside uhid boards
# (testbed/linux/with-uhid-boards.sh), both of which export BOARD_CTL.
#   tests/cli/cli_boards_test.sh [--unprivileged] CLI [ARGS...]
# CLI [ARGS...] runs the program ("wine .../porvik-cli.exe" under Wine). --unprivileged adds a
# user who may not open the boards' nodes (Linux, as root). Prints each failure and exits 1 if
# there was one.
set -uo pipefail

unprivileged=false
if [[ ${1:-} == --unprivileged ]]; then
    unprivileged=true
    shift
fi
CLI=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
# Positive outcomes are awaited up to this many tenths of a second.
patience=300

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run ARGS...: runs the program to its end; sets $code, $out and $err (line ends without CR).
run() {
    "${CLI[@]}" "$@" >"$work/out" 2>"$work/err"
    code=$?
    out="$(tr -d '\r' <"$work/out")"
    err="$(tr -d '\r' <"$work/err")"
}

expect_code() {  # expect_code WANTED WHAT
    [[ $code == "$1" ]] || fail "$2: exit code $code, not $1; stderr: $err"
}

# The texts that board N received, one a line: each payload up to its first zero byte.
received() {
    local line text char i
    $BOARD_CTL outputs "$1" | tr -d '\r' | while read -r line || [[ -n $line ]]; do
        text=""
        for ((i = 0; i < ${#line}; i += 2)); do
            [[ ${line:i:2} == 00 ]] && break
            printf -v char "\\x${line:i:2}"
            text+=$char
        done
        echo "$text"
    done
}

# What board N received after the first SKIP texts.
received_since() {
    received "$1" | tail -n +$(($2 + 1))
}

# wait_for_matches FILE PATTERN N: true once N lines of FILE match the extended PATTERN.
wait_for_matches() {
    local tries
    for ((tries = 0; tries < patience; ++tries)); do
        (($(tr -d '\r' <"$1" | grep -Ec "$2") >= $3)) && return 0
        sleep 0.1
    done
    return 1
}

# finish PID WHAT: waits for the program started in the background as PID to end, and sets
# $code to its exit code; one that has not ended once the patience is spent fails and is killed.
finish() {
    local tries
    for ((tries = 0; tries < patience; ++tries)); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$1" 2>/dev/null; then
        fail "$2 did not end"
        kill -KILL "$1"
    fi
    wait "$1"
    code=$?
}

# Serial numbers of the test's own, from the boards' next plug on.
$BOARD_CTL serial 1 CLI-A >/dev/null && $BOARD_CTL serial 2 CLI-B >/dev/null || fail "serial"
for n in 1 2; do
    $BOARD_CTL unplug $n >/dev/null && $BOARD_CTL plug $n >/dev/null || fail "replug board $n"
done

# list: both boards with their serial numbers, the decoy left out.
run list --json
expect_code 0 "list --json"
[[ $(grep -c . <<<"$out") == 2 ]] || fail "list --json gave other than two boards: $out"
for serial in CLI-A CLI-B; do
    grep -q "\"serial\":\"$serial\",\"location\":\"[^\"]" <<<"$out" ||
        fail "list --json: no $serial with a location: $out"
done
grep -q '"vid":"0x04d8","pid":"0x003f","openable":true' <<<"$out" || fail "list --json: $out"
location_b="$(grep '"serial":"CLI-B"' <<<"$out" | sed -E 's/.*"location":"([^"]*)".*/\1/')"
run list
[[ $(grep -c $'^CLI-[AB]\t' <<<"$out") == 2 ]] || fail "list: $out"

# Several boards and no choice: nothing is sent, and the message names both.
before_a=$(received 1 | wc -l)
before_b=$(received 2 | wc -l)
run version
expect_code 3 "version with two boards"
[[ $err == *CLI-A* && $err == *CLI-B* ]] || fail "the refusal names not both boards: $err"
[[ -z $(received_since 1 "$before_a") && -z $(received_since 2 "$before_b") ]] ||
    fail "a board received something although none was chosen"

# Chosen by serial number: the command reaches that board only.
run --board CLI-B version
expect_code 0 "version of CLI-B"
[[ $out == *"(virtual)" ]] || fail "version line: $out"
[[ $(received_since 2 "$before_b") == v && -z $(received_since 1 "$before_a") ]] ||
    fail "version reached other than board 2 alone"

# Chosen by location.
before_b=$(received 2 | wc -l)
run --board "$location_b" ports
expect_code 0 "ports by location"
[[ $(grep -c . <<<"$out") == 12 && $out == "RB4 "* ]] || fail "ports: $out"
[[ $(received_since 2 "$before_b") == g && -z $(received_since 1 "$before_a") ]] ||
    fail "ports reached other than board 2 alone"

# One reading of an input held at a value, then the living wave of an input left alone.
$BOARD_CTL adc 2 AN4 512 >/dev/null || fail "adc 2 AN4 512"
run --board CLI-B adc AN4
expect_code 0 "adc AN4"
[[ $out == "AN4 512 2.502 V" ]] || fail "adc AN4: $out"
run --board CLI-B stream adc AN5 --count 10 --format csv
expect_code 0 "a stream of AN5"
[[ $(tail -n +2 <<<"$out" | cut -d, -f3 | sort -u | wc -l) -gt 1 ]] ||
    fail "AN5 does not follow its wave: $out"

# A counted stream: its lines, each with its time, then "T".
run --board CLI-A stream ports --count 5
expect_code 0 "stream ports --count 5"
[[ $(grep -cE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]{12} RB4=[01] ' <<<"$out") == 5 ]] ||
    fail "stream ports --count 5: $out"
[[ $(received 1 | tail -n 1) == T ]] || fail "the counted stream did not end with T"

# Ctrl+C during a stream: "T" reaches the board and the program ends with 0.
"${CLI[@]}" --board CLI-A stream ports >"$work/stream" 2>"$work/stream-err" &
stream=$!
wait_for_matches "$work/stream" ^ 3 || fail "the stream printed fewer than 3 lines"
kill -INT "$stream"
finish "$stream" "a stream after Ctrl+C"
expect_code 0 "a stream ended by Ctrl+C"
[[ $(received 1 | tail -n 1) == T ]] || fail "Ctrl+C: the board did not receive T last"

# A reader that goes away (a closed pipe) ends the stream as Ctrl+C does.
"${CLI[@]}" --board CLI-A stream ports 2>"$work/stream-err" | head -n 2 >/dev/null
code=${PIPESTATUS[0]}
err="$(tr -d '\r' <"$work/stream-err")"
expect_code 0 "a stream whose reader went away"
[[ $(received 1 | tail -n 1) == T ]] || fail "closed pipe: the board did not receive T last"

# A board that leaves during a stream: exit code 1, a message, and no "T" for a board gone.
"${CLI[@]}" --board CLI-B stream adc AN4 --count 100000 >"$work/stream" 2>"$work/stream-err" &
stream=$!
wait_for_matches "$work/stream" ^ 3 || fail "the stream printed fewer than 3 lines"
$BOARD_CTL unplug 2 >/dev/null
finish "$stream" "a stream whose board left"
err="$(tr -d '\r' <"$work/stream-err")"
expect_code 1 "a stream whose board left"
[[ $err == *"the board left"* ]] || fail "no message for the board that left: $err"
[[ $(received 2 | tail -n 1) == "A 0x04" ]] || fail "board 2 received something after its stream"
$BOARD_CTL plug 2 >/dev/null

# boot: the board leaves for its bootloader and comes back, as watch shows.
"${CLI[@]}" watch >"$work/watch" 2>"$work/watch-err" &
watch=$!
wait_for_matches "$work/watch" ^ 2 || fail "watch did not show both boards"
run --board CLI-A boot
expect_code 0 "boot"
wait_for_matches "$work/watch" $'^remove\tCLI-A\t' 1 ||
    fail "watch did not show CLI-A leave: $(cat "$work/watch" "$work/watch-err")"
wait_for_matches "$work/watch" $'^add\tCLI-A\t' 2 ||
    fail "watch did not show CLI-A come back: $(cat "$work/watch")"
kill -INT "$watch"
finish "$watch" "watch after Ctrl+C"
expect_code 0 "watch ended by Ctrl+C"
run --board CLI-A version
expect_code 0 "version of CLI-A back from its bootloader"

# watch --json follows the system's notices: one line for each arrival and removal as the two
# boards come and go, and nothing while nothing changes, across its safety searches too.
"${CLI[@]}" watch --json >"$work/watch" 2>"$work/watch-err" &
watch=$!
wait_for_matches "$work/watch" '"event":"add"' 2 || fail "watch --json did not show both boards"
$BOARD_CTL unplug 2 >/dev/null
$BOARD_CTL unplug 1 >/dev/null
wait_for_matches "$work/watch" '"event":"remove"' 2 || fail "watch --json: $(cat "$work/watch")"
$BOARD_CTL plug 1 >/dev/null
$BOARD_CTL plug 2 >/dev/null
wait_for_matches "$work/watch" '"event":"add"' 4 || fail "watch --json: $(cat "$work/watch")"
sleep 5
[[ $(wc -l <"$work/watch") -eq 6 ]] || fail "watch --json said more than what changed: $(cat "$work/watch")"
kill -INT "$watch"
finish "$watch" "watch --json after Ctrl+C"
expect_code 0 "watch --json ended by Ctrl+C"

if $unprivileged; then
    # A user who may not open the node: exit code 4, naming the node and the udev rule.
    run_as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "${CLI[@]}" "$@"; }
    run_as_nobody --board CLI-A version >"$work/out" 2>"$work/err"
    code=$?
    err="$(cat "$work/err")"
    expect_code 4 "version for a user who may not open the board"
    [[ $err =~ /dev/hidraw[0-9]+ && $err == *70-porvik.rules* ]] || fail "exit 4 message: $err"
    run_as_nobody list >"$work/out" 2>"$work/err"
    grep -q $'^CLI-A\t.*\tnot openable: .*70-porvik.rules' "$work/out" ||
        fail "list as that user: $(cat "$work/out")"
fi

if ((failures > 0)); then
    echo "$failures failures" >&2
    exit 1
fi
echo "porvik-cli beside two boards: all passed"
