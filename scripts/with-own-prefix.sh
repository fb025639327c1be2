#!/usr/bin/env bash
# Runs a command in a Wine prefix of its own, set up as the tests' shared one (the dialog font,
# Marlett, the crash report) and kept between runs, for tests that change the prefix's settings:
#   bash scripts/with-own-prefix.sh PREFIX -- COMMAND [ARGS...]
# Gives a virtual display when there is none, and returns COMMAND's exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/wine-env.sh

if (($# < 3)) || [[ $2 != -- ]]; then
    echo "usage: $0 PREFIX -- COMMAND [ARGS...]" >&2
    exit 2
fi
prefix=$1
shift 2

porvik_ensure_display
porvik_ensure_wine_prefix "$prefix"
status=0
"$@" || status=$?
exit "$status"
