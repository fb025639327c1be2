#!/usr/bin/env bash
# Installs what is missing, builds both builds and runs every test: the native tests (plain,
# under ThreadSanitizer, and under AddressSanitizer/UBSan with the fuzz targets), the hidraw
# tests in a VM on Debian's kernel with uhid and USB boards, the Windows
# build's tests under Wine in a virtual X display, the packages (scripts/package.sh) as a user
# installs them and rebuilt from a clone to the same bytes, then the benchmarks, which print
# figures.
#
# The Windows tests, the VM's tests and the packages' tests spend most of their time waiting (the
# Wine tests wait for windows and boards, the VM has one CPU), so they run beside the native and
# sanitizer builds, writing to build/logs/, and their output is shown when they have ended; so
# does the benchmark on the VM's counted clock. The other benchmarks run last, alone.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/wine-env.sh
source scripts/lib/side-runs.sh
# The builds that the packages take their programs from are dated as scripts/package.sh dates
# them.
porvik_date_by_last_commit

# clang and its runtime libraries build the fuzz targets and the AddressSanitizer run; locales
# holds the German locale that the recording's tests also run in (comma decimals, messages in
# German), which they skip where it is missing; hidapi is the library that a benchmark sets the
# Linux program beside.
PORVIK_EXTRA_PACKAGES+=(clang libclang-rt-14-dev locales libhidapi-dev)
# The packages' checks: lintian, unzip, AppStream's and the desktop entry's validators,
# bash-completion, diffoscope (where two builds differ), and a udev daemon that the VM starts
# beside the installed .deb. What the VM runner and scripts/package.sh need is installed now too,
# rather than by those scripts while they run beside a build.
PORVIK_EXTRA_PACKAGES+=(lintian unzip appstream desktop-file-utils bash-completion
    diffoscope-minimal udev "${PORVIK_VM_PACKAGES[@]}" "${PORVIK_PACKAGING_PACKAGES[@]}")
porvik_install_missing
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8' && [[ $(id -u) -eq 0 ]]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

run_native_preset() {
    local preset=$1
    echo "==== $preset ===="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j2
    # Each test is a process of its own, and most of their time is the process's start.
    ctest --preset "$preset" -j2
}

# The Windows build first: its tests under Wine are the longest step aside.
echo "==== windows build ===="
cmake --preset windows >/dev/null
cmake --build --preset windows -j2
# The Windows tests open windows: keep them off any desktop the caller has.
unset DISPLAY
porvik_ensure_display
porvik_ensure_wine_prefix
# Two at a time: the tests of the board's prefix take turns (CTest's resource lock), and the
# others run beside them.
porvik_run_aside "windows-tests" ctest --preset windows -j2

run_native_preset native

vm_tests() {
    # hidraw against the kernel's HID stack.
    testbed/linux/run-vm.sh timeout 300 build/native/tests/linux/vm/hidraw_vm_tests
    # The Linux program's window system and hidraw port together, on a uhid board.
    testbed/linux/run-vm.sh timeout 120 build/native/bin/qt_hidraw_vm_tests
    # porvik-cli beside two uhid boards and a decoy, also for a user who may not open their nodes.
    testbed/linux/run-vm.sh timeout 300 bash testbed/linux/with-uhid-boards.sh --decoys 1 \
        --boards 2 -- bash tests/cli/cli_boards_test.sh --unprivileged build/native/bin/porvik-cli
    # What only a USB board that the kernel's usbhid drives shows (dummy_hcd): writes it holds,
    # an unplug under them, re-enumeration, a fast stream counted, and porvik-cli beside two.
    testbed/linux/run-vm.sh timeout 300 bash -c \
        'build/native/tests/linux/vm/usb_vm_tests && build/native/bin/qt_usb_vm_tests'
    # One line: the VM runs the command through dash, which takes no $'...' quoting.
    local cli=build/native/bin/porvik-cli
    testbed/linux/run-vm.sh timeout 300 bash testbed/linux/with-usb-boards.sh --boards 2 -- \
        bash -c "bash tests/cli/cli_usb_board_test.sh $cli && bash tests/cli/cli_boards_test.sh $cli"
    # Plug cycles of the USB board under the program, under a second each in the VM: 20 here,
    # the full 200 with PORVIK_FULL_SOAKS=1.
    testbed/linux/run-vm.sh timeout 900 build/native/bench/soak_usb_plug_cycles \
        "$([[ ${PORVIK_FULL_SOAKS:-} == 1 ]] && echo 200 || echo 20)"
    # The benchmark of the Linux program beside hidapi and a bare reader of one uhid board, then
    # of one USB board. It runs here rather than with the other benchmarks: the VM's counted
    # clock counts the VM's instructions, which the host's load does not change.
    echo "==== benchmark: the Linux program beside hidapi ===="
    testbed/linux/run-vm.sh --counted-time timeout 300 build/native/bin/bench_hidraw_peers
}
porvik_run_aside "hidraw-in-a-vm" vm_tests

packages() {
    # In the board's prefix, once the Windows tests have left it.
    porvik_await_aside windows-tests
    bash scripts/package.sh
    # Their contents, lintian, and porvik-cli.exe from the zip under Wine.
    bash tests/packaging/packages_test.sh
    # Porvik.exe from the zip and from the installer beside a virtual board, and the installer's
    # upgrade and uninstall under msiexec.
    bash scripts/with-board.sh -- bash tests/packaging/windows_packages_test.sh
    # The .deb installed in the VM beside a uhid board and a udev daemon, then purged.
    local version
    version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/native/CMakeCache.txt)"
    testbed/linux/run-vm.sh timeout 300 bash testbed/linux/with-uhid-boards.sh -- \
        bash tests/packaging/deb_vm_test.sh "build/packages/porvik_${version}_amd64.deb"
    # And beside a USB board, whose location is its USB port.
    testbed/linux/run-vm.sh timeout 300 bash testbed/linux/with-usb-boards.sh -- \
        bash tests/packaging/deb_vm_test.sh "build/packages/porvik_${version}_amd64.deb" \
        USB-0001 1-1
}
porvik_run_aside "packages" packages
# The packages again, from a clone at another path: compared with the ones above once every
# step aside has ended.
porvik_run_aside "packages-rebuilt" bash tests/packaging/reproducible_test.sh rebuild

run_native_preset native-tsan
run_native_preset fuzz

echo "==== soaks ===="
# Under ThreadSanitizer and AddressSanitizer; PORVIK_FULL_SOAKS=1 runs the full 1,000 cycles.
soak_cycles=$([[ ${PORVIK_FULL_SOAKS:-} == 1 ]] && echo 1000 || echo 200)
for build in native-tsan fuzz; do
    for soak in soak_plug_cycles soak_close_while_flooding; do
        timeout 600 "build/$build/bench/$soak" "$soak_cycles"
    done
done

porvik_end_aside_runs
bash tests/packaging/reproducible_test.sh compare

echo "==== benchmarks ===="
build/native/bench/bench_reader_cpu
build/native/bench/bench_trend_flood
# The Linux program as a user refused the board's node, beside the same program with no board.
testbed/linux/run-vm.sh timeout 300 build/native/bin/bench_refused_board_cpu
wine build/windows/bench/bench_reader_cpu_win32.exe
wine build/windows/bench/bench_trend_flood.exe
# On a prefix made afresh: Wine keeps the record of every device ever plugged into a prefix, and
# a search walks them all, so the board tests' hundreds of plugs would be measured too.
rm -rf build/board-bench-prefix
PORVIK_BOARD_PREFIX="$PWD/build/board-bench-prefix" \
    bash scripts/with-board.sh --decoys 16 -- bash bench/wine_board_benchmarks.sh
