#!/usr/bin/env bash
# porvik-cli beside a USB board that the kernel's usbhid drives (testbed/linux/with-usb-boards.sh,
# in the VM): its location is its USB port path, and a board that stops reading output takes the
# first few commands (its function queues them) and then none, which the program says within its
# write bound although the kernel holds the process for usbhid's 5 s before it can end.
#   tests/cli/cli_usb_board_test.sh CLI
# Prints each failure and exits 1 if there was one.
set -uo pipefail

CLI=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

out="$("${CLI[@]}" list --json)"
[[ $out =~ \"serial\":\"USB-0001\",\"location\":\"1-1\",\"path\":\"/dev/hidraw[0-9]+\" ]] ||
    fail "list --json: not USB-0001 at the USB port 1-1: $out"
for board in USB-0001 1-1; do
    out="$("${CLI[@]}" --board "$board" version)" || fail "version of --board $board"
    [[ $out == *"(virtual)" ]] || fail "version of --board $board: $out"
done

$BOARD_CTL stop-reading 1 on >/dev/null || fail "stop-reading 1 on"
# The function queues four output reports of a board that does not read them.
for i in 1 2 3 4; do
    "${CLI[@]}" --board USB-0001 send T --wait 0 >/dev/null 2>"$work/err" ||
        fail "send $i to a board that stopped reading: $(cat "$work/err")"
done
start=$(date +%s%N)
"${CLI[@]}" --board USB-0001 send T --wait 0 >/dev/null 2>"$work/err" &
sender=$!
# The message comes while usbhid still holds the write, and so the process.
for ((tries = 0; tries < 300; ++tries)); do
    grep -q . "$work/err" && break
    sleep 0.02
done
said=$(date +%s%N)
kill -0 "$sender" 2>/dev/null || fail "the fifth send ended before its message was seen"
grep -q 'did not take "T" within 500 ms; it takes no output' "$work/err" ||
    fail "the fifth send's message: $(cat "$work/err")"
wait "$sender"
code=$?
ended=$(date +%s%N)
[[ $code == 1 ]] || fail "the fifth send's exit code: $code, not 1"
echo "send to a board that stopped reading: message after $(((said - start) / 1000000)) ms," \
    "process ended after $(((ended - start) / 1000000)) ms"
$BOARD_CTL stop-reading 1 off >/dev/null || fail "stop-reading 1 off"

if ((failures > 0)); then
    echo "$failures failures" >&2
    exit 1
fi
echo "porvik-cli beside a USB board: all passed"
