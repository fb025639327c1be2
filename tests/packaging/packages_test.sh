#!/usr/bin/env bash
# The packages that scripts/package.sh made, as a user gets them: the .deb's fields, files,
# maintainer scripts and copyright file, what lintian says of it, its AppStream metadata, desktop
# entry and bash completion; the zip's files, the DLLs its programs load, and its porvik-cli.exe
# under Wine. Prints each failure and exits 1 if there was one.
#   tests/packaging/packages_test.sh
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source scripts/lib/wine-env.sh

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/native/CMakeCache.txt)"
deb="build/packages/porvik_${version}_amd64.deb"
zip="build/packages/Porvik-${version}-win64.zip"
rights=LicenseRef-Porvik-AllRightsReserved
work="$(mktemp -d)"
# porvik-cli.exe runs under Wine, on a virtual display of its own where there is none.
porvik_ensure_display
trap 'rm -rf "$work"; porvik_stop_display' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect_lines WHAT EXPECTED ACTUAL: two sets of lines, compared whatever their order.
expect_lines() {
    local differences
    differences="$(diff <(sort <<<"$2") <(sort <<<"$3"))" ||
        fail "$1 (< expected, > found):"$'\n'"$differences"
}

echo "== $deb"
field() { dpkg-deb --field "$deb" "$1"; }
[[ "$(field Package)" == porvik ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "Version: $(field Version), not $version"
[[ "$(field Architecture)" == amd64 ]] || fail "Architecture: $(field Architecture)"
# dpkg-shlibdeps names each library the programs link with, with the version they need.
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    [[ ", $(field Depends)" == *", $library (>= "* ]] ||
        fail "Depends does not name $library with a version: $(field Depends)"
done

expect_lines "the .deb's files" "$(cat <<'EOF'
./usr/bin/porvik
./usr/bin/porvik-cli
./usr/lib/udev/rules.d/70-porvik.rules
./usr/share/applications/porvik.desktop
./usr/share/bash-completion/completions/porvik-cli
./usr/share/doc/porvik/changelog.gz
./usr/share/doc/porvik/copyright
./usr/share/icons/hicolor/16x16/apps/porvik.png
./usr/share/icons/hicolor/24x24/apps/porvik.png
./usr/share/icons/hicolor/32x32/apps/porvik.png
./usr/share/icons/hicolor/48x48/apps/porvik.png
./usr/share/icons/hicolor/256x256/apps/porvik.png
./usr/share/man/man1/porvik-cli.1.gz
./usr/share/man/man1/porvik.1.gz
./usr/share/metainfo/org.example.porvik.metainfo.xml
./usr/share/porvik/porvik-ui-gothic.ttf
EOF
)" "$(dpkg-deb --contents "$deb" | awk '!/^d/ {print $6}')"

mkdir -p "$work/deb"
dpkg-deb --raw-extract "$deb" "$work/deb"
cmp -s "$work/deb/usr/lib/udev/rules.d/70-porvik.rules" packaging/linux/70-porvik.rules ||
    fail "the packaged udev rule is not packaging/linux/70-porvik.rules"
for script in postinst postrm; do
    [[ -x "$work/deb/DEBIAN/$script" ]] || fail "no executable $script"
done

# The copyright file gives the program's terms and the font's licence, each with its full text.
copyright="$work/deb/usr/share/doc/porvik/copyright"
paragraph() { # the copyright file's paragraph that begins with the line $1
    awk -v first="$1" 'BEGIN {RS = ""} index($0, first "\n") == 1 {print; exit}' "$copyright"
}
license_text() { # the body of the copyright file's "License: NAME" paragraph
    paragraph "License: $1" | sed -e '1d' -e 's/^ \.$//' -e 's/^ //'
}
[[ "$(paragraph 'Files: *')" == $'Files: *\nCopyright: The Porvik developers\nLicense: '"$rights" ]] ||
    fail "the copyright file does not give the program's files to The Porvik developers, $rights"
[[ "$(license_text "$rights")" == "$(cat "LICENSES/$rights.txt")" ]] ||
    fail "the copyright file has no License: $rights paragraph with the text of LICENSES/$rights.txt"
[[ "$(paragraph 'Files: usr/share/porvik/porvik-ui-gothic.ttf')" == *$'\nLicense: IPA\n'* ]] ||
    fail "the copyright file does not give the dialog font's licence as IPA"
[[ "$(license_text IPA)" == "$(cat LICENSES/IPA.txt)" ]] ||
    fail "the copyright file has no License: IPA paragraph with the text of LICENSES/IPA.txt"

echo "-- AppStream metadata, desktop entry, bash completion"
metainfo="$work/deb/usr/share/metainfo/org.example.porvik.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate finds fault with the metadata"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metadata's release is not $version"
desktop-file-validate "$work/deb/usr/share/applications/porvik.desktop" ||
    fail "desktop-file-validate finds fault with the desktop entry"
bash tests/packaging/bash_completion_test.sh "$work/deb/usr/share/bash-completion/completions/porvik-cli" ||
    fail "porvik-cli's bash completion"

echo "-- lintian"
lintian_report="$(lintian --fail-on error "$deb" 2>&1)" || fail "lintian reports errors"
grep -v '^running with root privileges' <<<"$lintian_report"

echo "== $zip"
top="Porvik-${version}-win64"
programs=(Porvik.exe PorvikDemo.exe porvik-cli.exe)
expect_lines "the zip's files" "$(printf "$top/%s\n" "${programs[@]}" README.md \
    "LICENSES/$rights.txt" LICENSES/mingw-w64-runtime.txt LICENSES/gcc-runtime.txt)" \
    "$(unzip -Z1 "$zip" | grep -v '/$')"
unzip -q "$zip" -d "$work/zip"
cmp -s "$work/zip/$top/README.md" README.md || fail "the zip's README.md is not the README"
# The runtime is linked in, as the licence texts say: no program loads a MinGW DLL (lib*.dll),
# which the zip would have to hold.
for program in "${programs[@]}"; do
    runtime_dlls="$(x86_64-w64-mingw32-objdump -p "$work/zip/$top/$program" |
        sed -n 's/^\tDLL Name: //p' | grep -i '^lib')"
    [[ -z $runtime_dlls ]] || fail "$program loads DLLs that the zip does not hold: $runtime_dlls"
done

porvik_ensure_wine_prefix
printed="$(wine "$work/zip/$top/porvik-cli.exe" --version 2>&1 | tr -d '\r')"
[[ "$printed" == "porvik-cli $version" ]] ||
    fail "porvik-cli.exe --version from the zip printed \"$printed\", not \"porvik-cli $version\""

if ((failures > 0)); then
    echo "$failures failures" >&2
    exit 1
fi
echo "packages: all checks passed"
