#!/bin/busybox sh
# The VM's init: loads the HID and 9p modules, makes the host's root writable with an overlay,
# and runs the host's command in it; its output and exit code go back through the "out" share.
/bin/busybox --install -s /bin
mkdir -p /proc /sys /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev

for module in virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci netfs \
    fscache 9pnet 9pnet_virtio 9p hid hid-generic uhid overlay; do
    insmod "/modules/$module.ko" || echo "porvik-vm: insmod $module failed"
done

mkdir -p /host /out /upper /newroot
mount -t 9p -o trans=virtio,version=9p2000.L,ro host /host
mount -t 9p -o trans=virtio,version=9p2000.L out /out
mount -t tmpfs tmpfs /upper
mkdir -p /upper/data /upper/work
mount -t overlay overlay -o lowerdir=/host,upperdir=/upper/data,workdir=/upper/work /newroot
mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -t devtmpfs dev /newroot/dev
mount -t tmpfs tmpfs /newroot/tmp
mkdir -p /newroot/porvik-vm-out
mount --bind /out /newroot/porvik-vm-out

chroot /newroot /bin/sh /porvik-vm-out/command.sh >/out/log 2>&1
echo $? >/out/exit-code
sync
umount /newroot/porvik-vm-out /out 2>/dev/null
poweroff -f
