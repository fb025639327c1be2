#!/usr/bin/env bash
# The Windows packages as a user gets them, beside a virtual board (run under
# scripts/with-board.sh): Porvik.exe from the zip greets the board; the installer under Wine's
# msiexec upgrades an older version of itself, puts the programs under Program Files and the
# Start-menu shortcuts in place, and the installed Porvik.exe greets the board; uninstalling
# leaves nothing of ours in the prefix's files or registry. Prints each failure and exits 1 if
# there was one.
#   bash scripts/with-board.sh -- bash tests/packaging/windows_packages_test.sh
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/native/CMakeCache.txt)"
top="Porvik-${version}-win64"
zip="build/packages/$top.zip"
msi="build/packages/$top.msi"
# Older than any version this project has had.
old_version=0.1.0
programs=(Porvik.exe PorvikDemo.exe porvik-cli.exe)
# Shortcuts are not also turned into the host's desktop menu entries.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# texts_since SKIP: the texts that board 1 received after the first SKIP, one a line, each
# payload's first byte as a character (a greeting's commands are one letter each).
texts_since() {
    # The controller's last line has no line end.
    $BOARD_CTL outputs 1 | tr -d '\r' | tail -n +$(($1 + 1)) | while read -r line || [[ -n $line ]]; do
        printf "\\x${line:0:2}\n"
    done
}

# expect_greets WHAT PROGRAM: PROGRAM, started beside the board, sends it "v" then "i" first
# (within 90 s), and ends when asked to close.
expect_greets() {
    local what=$1 program=$2 seen texts _
    seen="$($BOARD_CTL outputs 1 | grep -c .)"
    wine "$program" &
    local pid=$! deadline=$((SECONDS + 90))
    while ((SECONDS < deadline)); do
        texts="$(texts_since "$seen")"
        [[ $(wc -l <<<"$texts") -ge 2 ]] && break
        sleep 0.2
    done
    [[ "$(head -n 2 <<<"$texts")" == $'v\ni' ]] ||
        fail "$what did not greet the board: it sent \"$(tr '\n' ' ' <<<"$texts")\""
    # taskkill without /f asks the program's windows to close, as the close box does.
    wine taskkill /im "$(basename "$program")" >/dev/null 2>&1
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "$what did not end when asked to close"
        wine taskkill /f /im "$(basename "$program")" >/dev/null 2>&1
    fi
    wait "$pid" 2>/dev/null
}

# msiexec ARGUMENTS...: Wine's msiexec without a user interface; fails the test on an error.
msiexec() {
    wine msiexec "$@" /qn >"$work/msiexec.log" 2>&1 ||
        fail "msiexec $* exited with $?: $(cat "$work/msiexec.log")"
}

# A property of an installer's database: ProductCode, UpgradeCode...
msi_property() {
    msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name {print $2}'
}

# The prefix's files and the registry's entries that name Porvik, or the installer's upgrade
# code as Windows Installer writes it (each group of the GUID reversed), to compare before and
# after.
packed_upgrade_code="$(msi_property "$msi" UpgradeCode | python3 -c '
import sys
hex = sys.stdin.read().strip().strip("{}").replace("-", "")
groups = [hex[0:8], hex[8:12], hex[12:16]] + [hex[i:i + 2] for i in range(16, 32, 2)]
print("".join(group[::-1] for group in groups))')"
prefix_state() {
    local key
    # Windows Installer's own folder stays once made; what it keeps in it is checked.
    find "$WINEPREFIX/drive_c" -path '*/[Tt]emp' -prune -o ! -path '*/windows/Installer' \
        -printf '%P\n' | sort
    for key in HKLM HKCU; do
        wine reg export "$key" "$work/registry.reg" /y >/dev/null 2>&1
        iconv -f UTF-16LE -t UTF-8 "$work/registry.reg" |
            grep -i -e porvik -e "$packed_upgrade_code" | tr -d '\r' | sort
    done
}

# The version in the uninstall entry ("Apps" on Windows) of the product that INSTALLER installs;
# empty when there is none.
installed_version() {
    wine reg query \
        "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$(msi_property "$1" ProductCode)" \
        /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '$1 == "DisplayVersion" {print $3}'
}

echo "== $zip"
(cd "$work" && cmake -E tar xf "$OLDPWD/$zip")
expect_greets "Porvik.exe from the zip" "$work/$top/Porvik.exe"

echo "== $msi"
bash packaging/windows/make-msi.sh "$old_version" "$work/$top" "$work/old.msi"
before="$(prefix_state)"
installed="$WINEPREFIX/drive_c/Program Files/Porvik"
# The Start menu of every user, where Windows puts a per-machine installer's shortcuts; Wine's
# msiexec puts them in the user's own.
start_menus=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
    "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")

msiexec /i "$(winepath -w "$work/old.msi")"
[[ "$(installed_version "$work/old.msi")" == "$old_version" ]] ||
    fail "the installer of $old_version left no uninstall entry of $old_version"

msiexec /i "$(winepath -w "$msi")"
[[ "$(installed_version "$msi")" == "$version" ]] ||
    fail "the installer left no uninstall entry of $version"
[[ -z "$(installed_version "$work/old.msi")" ]] ||
    fail "the upgrade left $old_version installed beside $version"
expected_files="$(printf '%s\n' "${programs[@]}" | sort)"
found_files="$(find "$installed" -mindepth 1 -printf '%P\n' 2>/dev/null | sort)"
[[ "$found_files" == "$expected_files" ]] ||
    fail "Program Files\\Porvik holds \"$found_files\", not the three programs"
for program in "${programs[@]}"; do
    cmp -s "$installed/$program" "$work/$top/$program" ||
        fail "the installed $program is not the zip's"
done
for shortcut in "Porvik:Porvik.exe" "Porvik Demo:PorvikDemo.exe"; do
    link="$(for menu in "${start_menus[@]}"; do ls "$menu/${shortcut%%:*}.lnk" 2>/dev/null; done)"
    if [[ -z $link ]]; then
        fail "no Start-menu shortcut ${shortcut%%:*}"
    elif ! strings -e l "$link" | cat - <(strings "$link") |
        grep -qiF "Program Files\\Porvik\\${shortcut#*:}"; then
        fail "the Start-menu shortcut ${shortcut%%:*} does not start ${shortcut#*:}"
    fi
done
expect_greets "the installed Porvik.exe" "$installed/Porvik.exe"

msiexec /x "$(winepath -w "$msi")"
after="$(prefix_state)"
leftovers="$(diff <(echo "$before") <(echo "$after"))" ||
    fail "uninstalling left these behind (< before installing, > after uninstalling):"$'\n'"$leftovers"

if ((failures > 0)); then
    echo "$failures failures" >&2
    exit 1
fi
echo "Windows packages: all checks passed"
