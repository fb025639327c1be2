#!/usr/bin/env bash
# The benchmarks that need the board in Wine's HID stack, run beside it and its decoys:
#   bash scripts/with-board.sh --decoys 16 -- bash bench/wine_board_benchmarks.sh [BENCH_DIR]
# BENCH_DIR holds the benchmark programs (build/windows/bench by default).
set -euo pipefail
bench="${1:-build/windows/bench}"

echo "---- one search, the board behind 16 decoys ----"
wine "$bench/bench_search_cpu_win32.exe"

echo "---- connected and idle ----"
wine "$bench/bench_connected_cpu_win32.exe" idle

echo "---- the board streaming at a 1 ms period ----"
# Wine's console output ends its lines with CR LF.
reports_sent() { "$BOARD_CTL" sent 1 | tr -d '\r'; }
"$BOARD_CTL" stream-period 1 1
sent_before="$(reports_sent)"
wine "$bench/bench_connected_cpu_win32.exe" stream
sent_after="$(reports_sent)"
"$BOARD_CTL" stream-period 1 50
echo "  reports the firmware sent over the whole run: $((sent_after - sent_before))"

echo "---- a click to the panel, beside a bare round trip ----"
wine "$bench/bench_click_to_panel_win32.exe"
