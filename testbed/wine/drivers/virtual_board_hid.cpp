// The HID minidriver of the virtual boards: it registers with Wine's hidclass and hands every
// request that hidclass makes of a board down to the bus's child, which holds the board's
// descriptors, attributes and report queues next to the bus's control interface.
#include <ntddk.h>

#include "virtual_board_hid_requests.h"

namespace {

NTSTATUS NTAPI PassToChild(DEVICE_OBJECT* device, IRP* irp) {
    const auto* extension = static_cast<const HidDeviceExtension*>(device->DeviceExtension);
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(extension->nextDeviceObject, irp);
}

NTSTATUS NTAPI AddBoard(DRIVER_OBJECT*, DEVICE_OBJECT* device) {
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}

}  // namespace

extern "C" NTSTATUS NTAPI DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath) {
    driver->MajorFunction[IRP_MJ_PNP] = PassToChild;
    driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = PassToChild;
    driver->DriverExtension->AddDevice = AddBoard;
    HidMinidriverRegistration registration{};
    registration.revision = 1;
    registration.driverObject = driver;
    registration.registryPath = registryPath;
    registration.deviceExtensionSize = 0;
    registration.devicesArePolled = FALSE;
    return HidRegisterMinidriver(&registration);
}
