#!/usr/bin/env bash
# Builds the Windows installer from the three programs with wixl (Debian's msitools):
#   packaging/windows/make-msi.sh VERSION PROGRAM_FOLDER OUTPUT.msi
# PROGRAM_FOLDER holds Porvik.exe, PorvikDemo.exe and porvik-cli.exe. The same programs and version
# give the same installer: its product code follows from the version, its package code from the
# version and the programs, and its dates from SOURCE_DATE_EPOCH.
set -euo pipefail
if (($# != 3)); then
    echo "usage: $0 VERSION PROGRAM_FOLDER OUTPUT.msi" >&2
    exit 2
fi
version=$1
programs=$2
output="$(realpath "$3")"
here="$(cd "$(dirname "$0")" && pwd)"
epoch="${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct)}"
upgrade_code="$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' "$here/porvik.wxs")"

# Name-based UUIDs under the upgrade code: one product code per version, one package code per
# distinct installer.
name_uuid() {
    python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
        "$upgrade_code" "$1"
}
product_code="$(name_uuid "product $version")"
package_code="$(name_uuid "package $version $(cat "$programs"/{Porvik,PorvikDemo,porvik-cli}.exe |
    sha256sum | cut -d' ' -f1)")"

# wixl takes the files by names relative to where it runs: they are gathered in a folder of
# their own.
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cp "$here/porvik.wxs" "$here/../../res/porvik.ico" "$programs"/{Porvik,PorvikDemo,porvik-cli}.exe \
    "$stage/"
touch --date="@$epoch" "$stage"/*
# wixl dates the database by the clock and gives it a random package code: it runs on a clock
# stopped at the epoch, and msibuild then writes the package code (and the subject, which it
# sets with it).
# faketime's plain timestamp starts a clock that runs on (one build's MSI was dated a second after
# its rebuild's); given as an absolute time with -f, the clock stands still.
at_epoch=(env TZ=UTC faketime -f "$(TZ=UTC date --date="@$epoch" '+%Y-%m-%d %H:%M:%S')")
(cd "$stage" && "${at_epoch[@]}" wixl --arch x64 --output "$output" --define "Version=$version" \
    --define "ProductCode=$product_code" porvik.wxs)
"${at_epoch[@]}" msibuild "$output" -s "Porvik $version" "The Porvik developers" "x64;1033" \
    "{$package_code}"
