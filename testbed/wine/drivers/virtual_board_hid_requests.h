// What the HID class driver and its minidrivers exchange, for the virtual board's two drivers.
// MinGW-w64 has no hidport.h, and its hidclass.h gives the minidriver request codes wrong.
#pragma once

#include <hidusage.h>
#include <ddk/hidclass.h>

// The compatible id of every child of the bus: the HID minidriver's model in the INF.
#define VIRTUAL_BOARD_HID_COMPATIBLE_ID L"VBOARD\\VHID"

#define VIRTUAL_BOARD_HID_GET_DEVICE_DESCRIPTOR HID_CTL_CODE(0)
#define VIRTUAL_BOARD_HID_GET_REPORT_DESCRIPTOR HID_CTL_CODE(1)
#define VIRTUAL_BOARD_HID_READ_REPORT HID_CTL_CODE(2)
#define VIRTUAL_BOARD_HID_WRITE_REPORT HID_CTL_CODE(3)
#define VIRTUAL_BOARD_HID_GET_STRING HID_CTL_CODE(4)
#define VIRTUAL_BOARD_HID_GET_DEVICE_ATTRIBUTES HID_CTL_CODE(9)

#pragma pack(push, 1)
struct HidDescriptor {
    UCHAR length;
    UCHAR descriptorType;
    USHORT hidVersion;
    UCHAR countryCode;
    UCHAR descriptorCount;
    UCHAR reportType;
    USHORT reportLength;
};
#pragma pack(pop)

struct HidDeviceAttributes {
    ULONG size;
    USHORT vendorId;
    USHORT productId;
    USHORT versionNumber;
    USHORT reserved[11];
};

struct HidMinidriverRegistration {
    ULONG revision;
    DRIVER_OBJECT* driverObject;
    UNICODE_STRING* registryPath;
    ULONG deviceExtensionSize;
    BOOLEAN devicesArePolled;
    UCHAR reserved[3];
};

// What hidclass puts in the extension of each device that it makes for the minidriver.
struct HidDeviceExtension {
    DEVICE_OBJECT* physicalDeviceObject;
    DEVICE_OBJECT* nextDeviceObject;
    void* miniDeviceExtension;
};

extern "C" NTSTATUS NTAPI HidRegisterMinidriver(HidMinidriverRegistration* registration);
