#!/usr/bin/env bash
# Runs a command of the host's build inside a small QEMU VM on Debian's own kernel, whose uhid and
# hidraw make real HID devices: the host's root is shared read-only with a writable overlay in
# the VM, so the command runs as it is, as root, with /dev/uhid. Prints the command's output and
# exits with its exit code.
#
#   testbed/linux/run-vm.sh [--counted-time] <command> [arguments...]
#
# With --counted-time the VM's clock counts the instructions it runs, one a nanosecond, while it
# computes, and follows the host's clock only while it idles: what the command measures of its
# own work (CPU time, latency) then no longer depends on what else the host is doing.
#
# The VM has uhid, and two USB buses of dummy_hcd, each with a device controller for one USB
# board, configfs mounted at /sys/kernel/config.
#
# Installs what it needs (qemu-system-x86, busybox-static, cpio) and downloads the kernel package
# that linux-image-amd64 depends on into build/vm/ once.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/scripts/lib/wine-env.sh"
# Only what the VM needs.
PORVIK_TOOL_PACKAGES=()
PORVIK_EXTRA_PACKAGES=("${PORVIK_VM_PACKAGES[@]}")
VM_DIR="$ROOT/build/vm"
# usbhid drives the USB boards that dummy_hcd's buses carry (with-usb-boards.sh), and its quirks
# (vm-init.sh) reach uhid devices on the USB bus too.
MODULES=(virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci netfs fscache
    9pnet 9pnet_virtio 9p hid hid-generic uhid overlay configfs usb-common usbcore udc-core
    libcomposite dummy_hcd usb_f_hid usbhid)

clock_options=()
if [[ ${1:-} == --counted-time ]]; then
    clock_options=(-icount shift=0,sleep=on)
    shift
fi
if (($# == 0)); then
    echo "usage: $0 [--counted-time] <command> [arguments...]" >&2
    exit 2
fi

# The versioned kernel package that linux-image-amd64 depends on, or "".
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null |
        awk '/Depends: linux-image-[0-9].*-amd64$/ {print $2; exit}'
}

# Unpacks the kernel package under build/vm/kernel once; prints the kernel's release.
ensure_kernel() {
    local package
    package="$(kernel_package)"
    if [[ -z "$package" ]]; then
        # No package lists yet, as on a fresh machine.
        apt-get update >&2
        package="$(kernel_package)"
    fi
    local tree="$VM_DIR/kernel/$package"
    if [[ ! -f "$tree/.unpacked" ]]; then
        mkdir -p "$VM_DIR/kernel"
        rm -rf "$tree"
        (cd "$VM_DIR/kernel" && rm -f ./*.deb && apt-get download "$package" >&2)
        dpkg-deb -x "$VM_DIR/kernel/${package}"_*.deb "$tree"
        rm -f "$VM_DIR/kernel/${package}"_*.deb
        touch "$tree/.unpacked"
    fi
    echo "${package#linux-image-}"
}

# Makes the initramfs for the kernel once: busybox, the modules in load order, the init script.
ensure_initramfs() {
    local release=$1 tree="$VM_DIR/kernel/linux-image-$1"
    local image="$VM_DIR/initramfs-$release.cpio.gz"
    if [[ -f "$image" && "$image" -nt "$ROOT/testbed/linux/vm-init.sh" &&
        "$image" -nt "$ROOT/testbed/linux/run-vm.sh" ]]; then
        echo "$image"
        return 0
    fi
    local staging="$VM_DIR/initramfs-staging"
    rm -rf "$staging"
    mkdir -p "$staging/bin" "$staging/modules"
    cp /bin/busybox "$staging/bin/busybox"
    cp "$ROOT/testbed/linux/vm-init.sh" "$staging/init"
    chmod +x "$staging/init"
    local module file
    for module in "${MODULES[@]}"; do
        file="$(find "$tree/lib/modules/$release" -name "$module.ko" | head -n 1)"
        if [[ -z "$file" ]]; then
            echo "module $module is not in the kernel package" >&2
            return 1
        fi
        cp "$file" "$staging/modules/$module.ko"
    done
    echo "${MODULES[*]}" >"$staging/modules/order"
    (cd "$staging" && find . | cpio -o -H newc --quiet | gzip -1) >"$image.partial"
    mv "$image.partial" "$image"
    rm -rf "$staging"
    echo "$image"
}

porvik_install_missing
mkdir -p "$VM_DIR"
release="$(ensure_kernel)"
initramfs="$(ensure_initramfs "$release")"
kernel="$VM_DIR/kernel/linux-image-$release/boot/vmlinuz-$release"

out="$(mktemp -d "$VM_DIR/run-XXXXXX")"
trap 'rm -rf "$out"' EXIT
{
    printf 'cd %q\n' "$PWD"
    printf '%q ' "$@"
    echo
} >"$out/command.sh"
# Folders the VM shows as they are on the host even where it mounts a file system of its own
# (a fresh /tmp): the checkout, and the folder the command runs in.
printf '%s\n' "$ROOT" "$PWD" >"$out/keep"

# TCG: no KVM needed, and it boots in a few seconds. One CPU leaves the host's others to the rest.
if ! timeout 600 qemu-system-x86_64 -accel tcg "${clock_options[@]}" -m 1024 -smp 1 -nographic -nodefaults -no-reboot \
    -serial "file:$out/console" \
    -kernel "$kernel" -initrd "$initramfs" -append "console=ttyS0 panic=-1 quiet" \
    -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$out,mount_tag=out,security_model=none"; then
    echo "the VM did not finish; its console:" >&2
    tail -n 40 "$out/console" >&2
    exit 1
fi
if [[ ! -f "$out/exit-code" ]]; then
    echo "the command did not run in the VM; its console:" >&2
    tail -n 40 "$out/console" >&2
    exit 1
fi
cat "$out/log"
exit "$(cat "$out/exit-code")"
