// The bus driver's control interface, shared by the driver and the controller that plays the
// boards. Include after <windows.h> and <winioctl.h> in user mode, or after <ntddk.h>.
#pragma once

// {5c2ce7a1-93b6-4d3e-8a0f-2f1e6b7d4c90}: found with SetupDiGetClassDevs on this interface.
static const GUID kVirtualBoardControlInterface = {
    0x5c2ce7a1, 0x93b6, 0x4d3e, {0x8a, 0x0f, 0x2f, 0x1e, 0x6b, 0x7d, 0x4c, 0x90}};

// Each board's reports carry 64 bytes, without the report-ID byte.
#define VIRTUAL_BOARD_PAYLOAD_BYTES 64

// In: VirtualBoardIds. Out: VirtualBoardHandle of the new child.
#define IOCTL_VIRTUAL_BOARD_PLUG \
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x900, METHOD_BUFFERED, FILE_ANY_ACCESS)
// In: VirtualBoardHandle. The child leaves the bus.
#define IOCTL_VIRTUAL_BOARD_UNPLUG \
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x901, METHOD_BUFFERED, FILE_ANY_ACCESS)
// In: VirtualBoardReport, one input report for the child to hand to the HID stack.
#define IOCTL_VIRTUAL_BOARD_PUSH_INPUT \
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x902, METHOD_BUFFERED, FILE_ANY_ACCESS)
// Out: VirtualBoardReport, the next output report that any child received; held pending until
// one arrives.
#define IOCTL_VIRTUAL_BOARD_TAKE_OUTPUT \
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x903, METHOD_BUFFERED, FILE_ANY_ACCESS)
// In: VirtualBoardWriteMode. What a child does with the output reports written to it. A child
// that holds them keeps each write pending until its mode changes (it then takes them in order,
// or fails them) or it leaves the bus (they fail).
#define IOCTL_VIRTUAL_BOARD_WRITE_MODE \
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x904, METHOD_BUFFERED, FILE_ANY_ACCESS)

// The reports that a child's report descriptor declares: the payload of its input and its
// output report, without the report-ID byte (0: no such report), and the report ID (0: reports
// are not numbered).
typedef struct VirtualBoardShape {
    USHORT inputPayload;
    USHORT outputPayload;
    UCHAR reportId;
} VirtualBoardShape;

// A child's serial number string, zero-terminated; an empty one means it has none.
#define VIRTUAL_BOARD_SERIAL_UNITS 32

typedef struct VirtualBoardIds {
    USHORT vendorId;
    USHORT productId;
    VirtualBoardShape shape;
    WCHAR serialNumber[VIRTUAL_BOARD_SERIAL_UNITS];
} VirtualBoardIds;

// A child's instance number: it is also the instance id of its HID device.
typedef struct VirtualBoardHandle {
    ULONG instance;
} VirtualBoardHandle;

typedef struct VirtualBoardReport {
    ULONG instance;
    UCHAR payload[VIRTUAL_BOARD_PAYLOAD_BYTES];
} VirtualBoardReport;

// A child plugs taking its writes.
#define VIRTUAL_BOARD_WRITES_TAKEN 0
#define VIRTUAL_BOARD_WRITES_HELD 1
// Each write fails at once, as a board that stalls its endpoint does.
#define VIRTUAL_BOARD_WRITES_FAILED 2
// The child leaves the bus while its next write is under way, and the removal fails the write.
// Until then it takes its writes.
#define VIRTUAL_BOARD_WRITES_LEAVE_BUS 3

typedef struct VirtualBoardWriteMode {
    ULONG instance;
    ULONG mode;  // VIRTUAL_BOARD_WRITES_*
} VirtualBoardWriteMode;
