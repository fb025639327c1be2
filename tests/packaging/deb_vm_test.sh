#!/usr/bin/env bash
# The .deb installed on the VM's own root beside one board, as root, in the VM of
# testbed/linux/run-vm.sh and beside the board of testbed/linux/with-uhid-boards.sh (or of
# with-usb-boards.sh, naming the USB board's serial number and location):
#   testbed/linux/run-vm.sh bash testbed/linux/with-uhid-boards.sh -- \
#       bash tests/packaging/deb_vm_test.sh build/packages/porvik_<version>_amd64.deb
#   testbed/linux/run-vm.sh bash testbed/linux/with-usb-boards.sh -- \
#       bash tests/packaging/deb_vm_test.sh build/packages/porvik_<version>_amd64.deb USB-0001 1-1
# With a udev daemon running: dpkg -i installs it, installing applies the udev rule to the board
# already plugged in, the installed porvik-cli lists the board, and a purge takes the rule's
# access away and leaves nothing of the package. With none, as in a container: the maintainer
# scripts do nothing and succeed. Prints each failure and exits 1 if there was one.
set -uo pipefail
deb="$1"
serial="${2:-UB-0001}"
location="${3:-uhid-port-1}"
# dpkg looks for its helpers in the system's folders.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
# The VM runs this in a chroot, where udevadm would ignore every request and answer as if udev
# had done it; here udev is to be taken as the system's own, as on a machine that boots this root.
export SYSTEMD_IGNORE_CHROOT=1
# man-db's own switch: no new index of the manual pages on install, which would index every page
# of the host's under emulation for minutes.
rm -f /var/lib/man-db/auto-update
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

version="$(dpkg-deb --field "$deb" Version)"
# Every file and folder of the package, and those of them that the system has without it.
packaged="$(dpkg-deb --contents "$deb" | awk '{sub(/^\./, "", $6); sub(/\/$/, "", $6); print $6}')"
present() {
    local path
    while read -r path; do
        [[ -z $path || ! -e $path ]] || echo "$path"
    done <<<"$packaged"
}
present | sort >"$work/present-before"

echo "== with a udev daemon"
/lib/systemd/systemd-udevd --daemon --resolve-names=never
udevadm trigger --action=add --subsystem-match=hidraw
udevadm settle --timeout=60
node="$(ls /dev/hidraw* 2>/dev/null)"
# Whether the udev rule tags the board's node for the seat's user now.
tagged() { udevadm info --query=property --name="$node" | grep -q '^CURRENT_TAGS=.*:uaccess:'; }
if [[ $(wc -w <<<"$node") != 1 ]]; then
    fail "not one hidraw node beside the one board: \"$node\""
elif tagged; then
    fail "$node is tagged for the seat's user before the package is installed"
fi

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || fail "dpkg -i failed: $(cat "$work/dpkg.log")"
[[ "$(dpkg-query -W -f='${Status} ${Version}' porvik 2>&1)" == "install ok installed $version" ]] ||
    fail "dpkg does not record porvik $version as installed"
udevadm settle --timeout=60
tagged || fail "installing did not apply the udev rule to $node, which was plugged in before"

[[ "$(/usr/bin/porvik --version)" == "porvik $version" ]] ||
    fail "the installed porvik --version printed \"$(/usr/bin/porvik --version)\""
listed="$(/usr/bin/porvik-cli list --json)"
echo "$listed"
[[ $listed == '{"serial":"'"$serial"'","location":"'"$location"'","path":"'"$node"'","vid":"0x04d8","pid":"0x003f","openable":true}' ]] ||
    fail "the installed porvik-cli list --json does not list the one board, $serial at $location, at $node"

dpkg --purge porvik >"$work/dpkg.log" 2>&1 || fail "dpkg --purge failed: $(cat "$work/dpkg.log")"
dpkg-query -W porvik >/dev/null 2>&1 && fail "dpkg still knows porvik after the purge"
compgen -G '/var/lib/dpkg/info/porvik.*' >/dev/null && fail "dpkg keeps files of porvik"
present | sort >"$work/present-after"
left="$(comm -13 "$work/present-before" "$work/present-after")"
[[ -z $left ]] || fail "left after the purge: $left"
udevadm settle --timeout=60
! tagged || fail "removing did not take the udev rule's access from $node"
udevadm control --exit

echo "== without one"
dpkg-deb --control "$deb" "$work/control"
for script in "postinst configure" "postrm remove"; do
    # shellcheck disable=SC2086 # the script's name and its argument
    sh "$work/control/"$script >"$work/script.log" 2>&1 ||
        fail "$script failed where no udev daemon runs: $(cat "$work/script.log")"
done

if ((failures > 0)); then
    echo "$failures failures" >&2
    exit 1
fi
echo "the .deb in the VM: all checks passed"
