#!/bin/busybox sh
# The VM's init: loads the HID, USB gadget and 9p modules, makes the host's root writable with an overlay,
# and runs the host's command in it; its output and exit code go back through the "out" share.
/bin/busybox --install -s /bin
mkdir -p /proc /sys /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev

for module in $(cat /modules/order); do
    case $module in
    # Output reports to the VM tests' slow board (0x04D8:0x0041) go as SET_REPORT requests,
    # which the kernel holds until the board answers or 5 s pass: as usbhid sends them to a
    # board without an interrupt OUT endpoint (HID_QUIRK_NO_OUTPUT_REPORTS_ON_INTR_EP).
    usbhid) parameters=quirks=0x04d8:0x0041:0x40000 ;;
    # Two USB buses, each with a device controller for one board (with-usb-boards.sh), at full
    # speed as the board is.
    dummy_hcd) parameters="num=2 is_high_speed=0" ;;
    *) parameters= ;;
    esac
    insmod "/modules/$module.ko" $parameters || echo "porvik-vm: insmod $module failed"
done

mkdir -p /host /out /upper /newroot
mount -t 9p -o trans=virtio,version=9p2000.L,ro host /host
mount -t 9p -o trans=virtio,version=9p2000.L out /out
mount -t tmpfs tmpfs /upper
mkdir -p /upper/data /upper/work
mount -t overlay overlay -o lowerdir=/host,upperdir=/upper/data,workdir=/upper/work /newroot

# The folders that run-vm.sh keeps (the checkout, the command's folder) are held aside before
# the VM's own file systems cover them (a checkout under /tmp), and shown again on top.
keep() {
    i=0
    while read -r path; do
        if [ "$path" != / ]; then
            "$@" "$path" "/kept/$i"
        fi
        i=$((i + 1))
    done </out/keep
}
hold() { mkdir -p "$2" && mount --bind "/newroot$1" "$2"; }
show() { mkdir -p "/newroot$1" && mount --bind "$2" "/newroot$1"; }
keep hold

mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -t devtmpfs dev /newroot/dev
# Where the USB boards' gadgets are made.
mount -t configfs none /newroot/sys/kernel/config
mount -t tmpfs tmpfs /newroot/tmp
mkdir -p /newroot/porvik-vm-out
mount --bind /out /newroot/porvik-vm-out
keep show

chroot /newroot /bin/sh /porvik-vm-out/command.sh >/out/log 2>&1
echo $? >/out/exit-code
sync
umount /newroot/porvik-vm-out /out 2>/dev/null
poweroff -f
