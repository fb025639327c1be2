#!/usr/bin/env bash
# porvik-cli's bash completion, loaded as bash-completion loads it, completing command lines as
# bash hands them over. --board completes from `list` of a stand-in porvik-cli with two boards.
# Prints each failure and exits 1 if there was one.
#   tests/packaging/bash_completion_test.sh COMPLETION_FILE
set -uo pipefail
completion=$1
source /usr/share/bash-completion/bash_completion
source "$completion"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/porvik-cli" <<'EOF'
#!/bin/sh
[ "$1" = list ] || exit 2
printf 'VB-0001\tPort_#0001.Hub_#0001\t\\\\?\\hid#1\topenable\n'
printf -- '-\tPort_#0002.Hub_#0001\t\\\\?\\hid#2\topenable\n'
EOF
chmod +x "$work/porvik-cli"
failures=0

# complete LINE: the completions of LINE's last word, one a line, sorted. Bash splits the line
# at blanks and around "=", as COMP_WORDBREAKS has it, and a completion replaces only what
# follows the last "=".
complete_line() {
    local line="$work/porvik-cli ${1#porvik-cli }" word
    COMP_WORDS=()
    for word in $line; do
        while [[ $word == *=* ]]; do
            COMP_WORDS+=("${word%%=*}" "=")
            word=${word#*=}
        done
        COMP_WORDS+=("$word")
    done
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _porvik_cli porvik-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

# Each case: the command line, then the completions expected, blank-separated.
while IFS='|' read -r line expected; do
    expected="$(tr ' ' '\n' <<<"$expected" | sed '/^$/d' | sort)"
    found="$(complete_line "$line" | sed '/^$/d')"
    [[ "$found" == "$expected" ]] ||
        { echo "FAIL: \"$line\" completes to \"$(echo $found)\", not \"$(echo $expected)\"" >&2
            failures=$((failures + 1)); }
done <<'EOF'
porvik-cli |list watch version ports adc stream setup out send boot
porvik-cli s|stream setup send
porvik-cli --|--board --help --version
porvik-cli --board |VB-0001 Port_#0001.Hub_#0001 Port_#0002.Hub_#0001
porvik-cli --board=Port_#0002|Port_#0002.Hub_#0001
porvik-cli --board VB-0001 v|version
porvik-cli --wait 200 adc |AN4 AN5 AN6 AN7 AN8 AN9 AN10 AN11
porvik-cli adc AN4 |
porvik-cli stream |ports adc
porvik-cli stream adc AN1|AN10 AN11
porvik-cli stream ports --c|--count
porvik-cli stream ports --count |
porvik-cli list --format |text json
porvik-cli ports --format=c|csv
porvik-cli boot --|--board
porvik-cli setup RB4=in|in in+pullup
porvik-cli setup RB|RB4=in RB4=out RB4=in+pullup RB5=in RB5=out RB5=in+pullup RB6=in RB6=out RB6=in+pullup RB7=in RB7=out RB7=in+pullup
porvik-cli setup RB4=out RC0=|in out
porvik-cli out RC7=|0 1
EOF

if ((failures > 0)); then
    echo "$failures failures" >&2
    exit 1
fi
echo "bash completion: all checks passed"
