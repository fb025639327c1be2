#!/usr/bin/env bash
# porvik-cli beside two boards and a decoy on a real HID stack: under Wine beside virtual boards
# (scripts/with-board.sh --boards 2 --decoys N) and in the VM beside uhid boards
# (testbed/linux/with-uhid-boards.sh), both of which export BOARD_CTL.
#   tests/cli/cli_boards_test.sh [--unprivileged] [--windows-probe PROBE] CLI [ARGS...]
# CLI [ARGS...] runs the program ("wine .../porvik-cli.exe" under Wine). --unprivileged adds a
# user who may not open the boards' nodes (Linux, as root). --windows-probe names
# console_session_probe.exe (Wine): the console's code page around a call, and the session's end
# during a stream. Prints each failure and exits 1 if there was one.
set -uo pipefail

unprivileged=false
probe=""
while [[ ${1:-} == --* ]]; do
    case $1 in
        --unprivileged) unprivileged=true ;;
        --windows-probe) probe=$2; shift ;;
    esac
    shift
done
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
        (($(tr -d '\r' 2>/dev/null <"$1" | grep -Ec "$2") >= $3)) && return 0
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

# now_ms: the time of day's milliseconds, for how long a run took.
now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# A silent board: the stream ends with exit code 1 once --wait has passed without a first reply,
# and "T" follows in case the board took the command.
$BOARD_CTL habits 1 silent >/dev/null || fail "habits 1 silent"
started=$(now_ms)
"${CLI[@]}" --board CLI-A stream ports --wait 1000 >"$work/stream" 2>"$work/stream-err" &
finish $! "a stream of a silent board"
elapsed=$(($(now_ms) - started))
err="$(tr -d '\r' <"$work/stream-err")"
expect_code 1 "a stream of a silent board"
[[ $err == *"did not answer"* ]] || fail "no message for the silent board: $err"
# The margin is the program's start, which is slow under Wine.
((elapsed < 1000 + 10000)) || fail "the stream of a silent board took $elapsed ms"
[[ $(received 1 | tail -n 2 | tr '\n' ' ') == "P T " ]] || fail "the silent board got no T"
$BOARD_CTL habits 1 none >/dev/null || fail "habits 1 none"

# A board streaming as fast as it can into a reader that takes 20 lines a second through a pipe
# of one page, which the program may wait to write into until the reader has emptied it: the
# stream still ends on time, and each line keeps its reply's arrival time however late the reader
# takes it. The board's own pace shows in the first 20 lines, which the pipe took
# as they came; no line's time may be later than that pace allows (half as much again, plus a
# margin), while a time taken when the line is written would follow the reader's pace.
$BOARD_CTL stream-period 1 1 >/dev/null || fail "stream-period 1 1"
mkfifo "$work/slow"
python3 -c '
import fcntl, os, sys, time
F_SETPIPE_SZ = 1031
with open(sys.argv[1], "rb", buffering=0) as pipe, open(sys.argv[2], "wb") as lines:
    fcntl.fcntl(pipe.fileno(), F_SETPIPE_SZ, 4096)
    open(sys.argv[3] + ".ready", "w").close()
    for line in iter(lambda: pipe.readline(), b""):
        lines.write(line)
        if not os.path.exists(sys.argv[3]):
            time.sleep(0.05)
' "$work/slow" "$work/slow-lines" "$work/slow-ended" &
reader=$!
# The program's time starts once the reader's pipe is open and small.
"${CLI[@]}" --board CLI-A stream ports --seconds 2 >"$work/slow" 2>"$work/stream-err" &
stream=$!
for ((tries = 0; tries < patience; ++tries)); do
    [[ -e $work/slow-ended.ready ]] && break
    sleep 0.1
done
started=$(now_ms)
finish $stream "a stream of 2 s into a slow reader"
elapsed=$(($(now_ms) - started))
touch "$work/slow-ended"
wait "$reader"
expect_code 0 "a stream of 2 s into a slow reader"
((elapsed < 2000 + 10000)) || fail "the stream of 2 s into a slow reader took $elapsed ms"
[[ $(received 1 | tail -n 1) == T ]] || fail "the stream into a slow reader did not end with T"
tr -d '\r' <"$work/slow-lines" | cut -c12-23 >"$work/slow-times"
times=()
while IFS=':.' read -r hours minutes seconds millis; do
    times+=($((((10#$hours * 60 + 10#$minutes) * 60 + 10#$seconds) * 1000 + 10#$millis)))
done <"$work/slow-times"
if ((${#times[@]} < 30)); then
    fail "the slow reader got only ${#times[@]} lines"
else
    pace=$((times[20] - times[0]))  # milliseconds a 20 replies
    late=0
    for ((i = 0; i < ${#times[@]}; ++i)); do
        ((times[i] <= times[0] + 3 * pace * i / 40 + 300)) || late=$((late + 1))
    done
    ((late == 0)) ||
        fail "$late of ${#times[@]} lines have times past the board's pace (${pace} ms a 20)"
fi
$BOARD_CTL stream-period 1 5 >/dev/null || fail "stream-period 1 5"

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

if [[ -n $probe ]]; then
    # The console's code page is the caller's again after a call, whichever way it ends: a
    # Japanese console (932) stays one.
    cli_windows_path="$(winepath -w "${CLI[-1]}" 2>/dev/null)"
    for call in "--board CLI-A version:0" "frobnicate:2" "--board nothing version:3"; do
        shown="$(script -qec "${CLI[0]} $probe codepage 932 '$cli_windows_path' ${call%:*}" \
            /dev/null </dev/null | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r' |
            grep -o 'exit=.*' | tail -n 1)"
        [[ $shown == "exit=${call##*:};codepage=932" ]] ||
            fail "code page around \"${call%:*}\": $shown"
    done

    # A log-off during a stream: "T" has reached the board by the time WM_ENDSESSION returns,
    # when the system may end the process.
    "${CLI[@]}" --board CLI-A stream ports >"$work/session" 2>"$work/stream-err" &
    stream=$!
    wait_for_matches "$work/session" ^ 3 || fail "the stream printed fewer than 3 lines"
    shown="$("${CLI[0]}" "$probe" end-session 2>&1 | tr -d '\r')"
    last="$(received 1 | tail -n 1)"
    [[ $shown == ended ]] || fail "end of session: $shown"
    [[ $last == T ]] || fail "end of session: the board's last output is \"$last\", not T"
    finish "$stream" "a stream after the end of the session"
fi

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
