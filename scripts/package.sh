#!/usr/bin/env bash
# Installs what is missing, builds the programs for their packages and makes them with CPack:
#   build/packages/porvik_<version>_amd64.deb   porvik and porvik-cli, the udev rule, the desktop
#                                              entry, the icons and the dialog font
#   build/packages/Porvik-<version>-win64.zip   Porvik.exe, PorvikDemo.exe, porvik-cli.exe, the
#                                              README and the licence texts
# and prints their paths. The version is the CMake project's.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/wine-env.sh
# dpkg-shlibdeps (dpkg-dev) computes the .deb's dependencies from the programs, and CPack finds
# the programs among the files with `file`.
PORVIK_EXTRA_PACKAGES+=("${PORVIK_LINUX_PROGRAM_PACKAGES[@]}" dpkg-dev file)
porvik_install_missing

# The .deb's changelog and manual pages carry the last commit's date.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]] && git rev-parse --git-dir >/dev/null 2>&1; then
    SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
    export SOURCE_DATE_EPOCH
fi

# The .deb's programs get Debian's hardening flags, as a Debian package build would give them.
buildflag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake --preset package-linux \
    -DCMAKE_C_FLAGS="$(buildflag CPPFLAGS) $(buildflag CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(buildflag CPPFLAGS) $(buildflag CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(buildflag LDFLAGS)" >/dev/null
cmake --build --preset package-linux -j2
cmake --preset package-windows >/dev/null
cmake --build --preset package-windows -j2

rm -rf build/packages
cpack --preset deb >/dev/null
cpack --preset zip >/dev/null
rm -rf build/packages/_CPack_Packages

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package-linux/CMakeCache.txt)"
for package in "build/packages/porvik_${version}_amd64.deb" \
    "build/packages/Porvik-${version}-win64.zip"; do
    if [[ ! -f $package ]]; then
        echo "CPack did not make $package" >&2
        exit 1
    fi
    echo "$package"
done
