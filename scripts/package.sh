#!/usr/bin/env bash
# Installs what is missing and makes, with CPack, the packages of the native and the Windows
# build (the builds of the native and windows presets, which scripts/test.sh also tests):
#   build/packages/porvik_<version>_amd64.deb   porvik and porvik-cli, the udev rule, the desktop
#                                              entry, the icons and the dialog font
#   build/packages/Porvik-<version>-win64.zip   Porvik.exe, PorvikDemo.exe, porvik-cli.exe, the
#                                              README and the licence texts
#   build/packages/Porvik-<version>-win64.msi   the zip's three programs as an installer
# and prints their paths. The version is the CMake project's. Builds only what the packages
# hold, of a build that is missing or out of date. Two runs on the same commit make the same
# bytes, wherever the checkout is and whenever they run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/wine-env.sh
PORVIK_EXTRA_PACKAGES+=("${PORVIK_LINUX_PROGRAM_PACKAGES[@]}" "${PORVIK_PACKAGING_PACKAGES[@]}")
porvik_install_missing

porvik_date_by_last_commit

for preset in native windows; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j2 --target porvik_package_files >/dev/null
done

rm -rf build/packages
cpack --preset deb >/dev/null
cpack --preset zip >/dev/null
python3 packaging/windows/sort-zip.py build/packages/Porvik-*-win64.zip
rm -rf build/packages/_CPack_Packages

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/native/CMakeCache.txt)"
# The installer holds the zip's programs, as CPack stripped them.
zip_programs="$(mktemp -d)"
trap 'rm -rf "$zip_programs"' EXIT
(cd "$zip_programs" && cmake -E tar xf "$OLDPWD/build/packages/Porvik-${version}-win64.zip")
bash packaging/windows/make-msi.sh "$version" "$zip_programs/Porvik-${version}-win64" \
    "build/packages/Porvik-${version}-win64.msi"

for package in "build/packages/porvik_${version}_amd64.deb" \
    "build/packages/Porvik-${version}-win64.zip" "build/packages/Porvik-${version}-win64.msi"; do
    if [[ ! -f $package ]]; then
        echo "no $package was made" >&2
        exit 1
    fi
    echo "$package"
done
