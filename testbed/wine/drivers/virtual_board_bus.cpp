// The virtual board bus: a root-enumerated bus whose children are the plugged boards. A
// user-mode controller plugs and unplugs children and plays their firmware through the bus's
// control interface; Wine's hidclass, through our HID minidriver, serves each child to
// programs as a HID device and hands its report requests down to the child here.
#include <ntddk.h>

#include "virtual_board_control.h"
#include "virtual_board_hid_requests.h"

namespace {

constexpr ULONG kMaxChildren = 32;
constexpr ULONG kInputQueueDepth = 64;
constexpr ULONG kOutputQueueDepth = 256;
// "Vbrd" in a memory dump.
constexpr ULONG kPoolTag = 0x64726256;

// The longest report descriptor that BuildReportDescriptor writes.
constexpr ULONG kDescriptorCapacity = 48;

// A report descriptor of one vendor-defined collection that declares the reports of `shape`
// (a board's own: 64 bytes in and 64 bytes out, no report ID); its length.
ULONG BuildReportDescriptor(const VirtualBoardShape& shape, UCHAR* out) {
    ULONG length = 0;
    auto put = [&](UCHAR byte) { out[length++] = byte; };
    auto putWord = [&](USHORT value) {
        put(static_cast<UCHAR>(value & 0xFF));
        put(static_cast<UCHAR>(value >> 8));
    };
    // Usages 1 up to `count`, bytes of 0 to 255, `count` of them, then the main item `kind`.
    auto field = [&](USHORT count, UCHAR kind) {
        put(0x19), put(0x01), put(0x2A), putWord(count);   // usage minimum 1, maximum count
        put(0x15), put(0x00), put(0x26), putWord(0x00FF);  // logical minimum 0, maximum 255
        put(0x75), put(0x08), put(0x96), putWord(count);   // report size 8 bits, count
        put(kind), put(0x02);                              // (data, variable, absolute)
    };
    put(0x06), putWord(0xFF00);  // usage page (vendor defined 0xFF00)
    put(0x09), put(0x01);        // usage (1)
    put(0xA1), put(0x01);        // collection (application)
    if (shape.reportId != 0) {
        put(0x85), put(shape.reportId);  // report ID
    }
    if (shape.inputPayload != 0) {
        field(shape.inputPayload, 0x81);  // input
    }
    if (shape.outputPayload != 0) {
        field(shape.outputPayload, 0x91);  // output
    }
    put(0xC0);  // end collection
    return length;
}

struct BusExtension;

// What both kinds of device object of this driver start with.
struct ExtensionHeader {
    bool isBus;
};

// A ring of reports; the owner's lock guards it.
template <ULONG Depth>
struct ReportRing {
    VirtualBoardReport reports[Depth];
    ULONG head;
    ULONG count;

    // A full ring drops its oldest report, as a device's queue does.
    void Push(const VirtualBoardReport& report) {
        if (count == Depth) {
            head = (head + 1) % Depth;
            --count;
        }
        reports[(head + count) % Depth] = report;
        ++count;
    }
    bool Pop(VirtualBoardReport* report) {
        if (count == 0) {
            return false;
        }
        *report = reports[head];
        head = (head + 1) % Depth;
        --count;
        return true;
    }
};

struct ChildExtension {
    ExtensionHeader header;
    BusExtension* bus;
    ULONG instance;
    USHORT vendorId;
    USHORT productId;
    VirtualBoardShape shape;
    WCHAR serialNumber[VIRTUAL_BOARD_SERIAL_UNITS];
    UCHAR reportDescriptor[kDescriptorCapacity];
    ULONG reportDescriptorLength;
    // Everything below is guarded by the bus's lock.
    bool onBus;    // reported among the bus's children
    bool removed;  // reads fail from now on
    IRP* heldRead;
    ReportRing<kInputQueueDepth> input;
    // VIRTUAL_BOARD_WRITES_*. While writes are held, the writes that came, oldest first, linked
    // through Tail.Overlay.ListEntry. They have no cancel routine: Wine's hidclass hands the child
    // a request of its own for each write and never cancels it (a program's CancelIoEx stops at
    // hidclass's request, which has no cancel routine either), so only a resume or the child's
    // removal ends them.
    ULONG writeMode;
    LIST_ENTRY heldWrites;
};

struct BusExtension {
    ExtensionHeader header;
    DEVICE_OBJECT* self;
    DEVICE_OBJECT* lower;
    DEVICE_OBJECT* physical;
    UNICODE_STRING controlLink;
    KSPIN_LOCK lock;
    // Everything below is guarded by the lock.
    DEVICE_OBJECT* children[kMaxChildren];
    ULONG nextInstance;
    IRP* heldTake;
    ReportRing<kOutputQueueDepth> output;
};

NTSTATUS Complete(IRP* irp, NTSTATUS status, ULONG_PTR information = 0) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

// Held requests: at most one per slot, cancelable while held.

void CancelHeld(IRP** slot, KSPIN_LOCK* lock, IRP* irp) {
    IoReleaseCancelSpinLock(irp->CancelIrql);
    KIRQL irql;
    KeAcquireSpinLock(lock, &irql);
    if (*slot == irp) {
        *slot = nullptr;
    }
    KeReleaseSpinLock(lock, irql);
    Complete(irp, STATUS_CANCELLED);
}

void NTAPI CancelHeldRead(DEVICE_OBJECT* device, IRP* irp) {
    auto* child = static_cast<ChildExtension*>(device->DeviceExtension);
    CancelHeld(&child->heldRead, &child->bus->lock, irp);
}

void NTAPI CancelHeldTake(DEVICE_OBJECT* device, IRP* irp) {
    auto* bus = static_cast<BusExtension*>(device->DeviceExtension);
    CancelHeld(&bus->heldTake, &bus->lock, irp);
}

// With the lock held: keeps `irp` in the empty `slot` until it can be completed. Returns false
// when it was canceled already; the caller then completes it as canceled, after unlocking.
bool HoldLocked(IRP** slot, IRP* irp, PDRIVER_CANCEL cancel) {
    static_cast<void>(IoSetCancelRoutine(irp, cancel));
    if (irp->Cancel && IoSetCancelRoutine(irp, nullptr) != nullptr) {
        return false;
    }
    IoMarkIrpPending(irp);
    // When the cancel routine has started already it completes the request itself.
    if (!irp->Cancel) {
        *slot = irp;
    }
    return true;
}

// With the lock held: the request in `slot`, now no longer cancelable, or null.
IRP* TakeHeldLocked(IRP** slot) {
    IRP* irp = *slot;
    *slot = nullptr;
    if (irp != nullptr && IoSetCancelRoutine(irp, nullptr) == nullptr) {
        return nullptr;  // its cancel routine is about to complete it
    }
    return irp;
}

// Id strings, written without a C library.

struct IdWriter {
    WCHAR* out;
    ULONG length;

    void Text(const WCHAR* text) {
        while (*text != 0) {
            out[length++] = *text++;
        }
    }
    void Hex4(USHORT value) {
        for (int shift = 12; shift >= 0; shift -= 4) {
            out[length++] = L"0123456789ABCDEF"[(value >> shift) & 0xF];
        }
    }
    void Decimal(ULONG value) {
        WCHAR digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<WCHAR>(L'0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) {
            out[length++] = digits[--count];
        }
    }
    void End() { out[length++] = 0; }
};

constexpr ULONG kIdCapacity = 128;

WCHAR* NewId() {
    return static_cast<WCHAR*>(
        ExAllocatePoolWithTag(PagedPool, kIdCapacity * sizeof(WCHAR), kPoolTag));
}

// "VBOARD\VID_04D8&PID_003F": hidclass makes the HID device's ids from what follows the
// backslash, as a USB device's are.
void WriteDeviceId(IdWriter& writer, const ChildExtension* child) {
    writer.Text(L"VBOARD\\VID_");
    writer.Hex4(child->vendorId);
    writer.Text(L"&PID_");
    writer.Hex4(child->productId);
}

NTSTATUS QueryChildId(ChildExtension* child, IRP* irp) {
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    WCHAR* id = NewId();
    if (id == nullptr) {
        return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
    }
    IdWriter writer{id, 0};
    switch (stack->Parameters.QueryId.IdType) {
        case BusQueryDeviceID:
            WriteDeviceId(writer, child);
            writer.End();
            break;
        case BusQueryHardwareIDs:
            WriteDeviceId(writer, child);
            writer.End();
            writer.End();
            break;
        case BusQueryCompatibleIDs:
            writer.Text(VIRTUAL_BOARD_HID_COMPATIBLE_ID);
            writer.End();
            writer.End();
            break;
        case BusQueryInstanceID:
            writer.Decimal(child->instance);
            writer.End();
            break;
        default:
            ExFreePoolWithTag(id, kPoolTag);
            return Complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
    }
    return Complete(irp, STATUS_SUCCESS, reinterpret_cast<ULONG_PTR>(id));
}

IRP* WriteOf(LIST_ENTRY* entry) {
    return CONTAINING_RECORD(entry, IRP, Tail.Overlay.ListEntry);
}

// With the lock held: moves every held write of `child` to `taken`, oldest first.
void TakeHeldWritesLocked(ChildExtension* child, LIST_ENTRY* taken) {
    InitializeListHead(taken);
    while (!IsListEmpty(&child->heldWrites)) {
        InsertTailList(taken, RemoveHeadList(&child->heldWrites));
    }
}

// The child leaves for good: its held read and writes fail, and hidclass's removal can go on.
void FailHeldRequests(ChildExtension* child) {
    KIRQL irql;
    KeAcquireSpinLock(&child->bus->lock, &irql);
    child->removed = true;
    IRP* read = TakeHeldLocked(&child->heldRead);
    LIST_ENTRY writes;
    TakeHeldWritesLocked(child, &writes);
    KeReleaseSpinLock(&child->bus->lock, irql);
    if (read != nullptr) {
        Complete(read, STATUS_DELETE_PENDING);
    }
    while (!IsListEmpty(&writes)) {
        Complete(WriteOf(RemoveHeadList(&writes)), STATUS_DELETE_PENDING);
    }
}

NTSTATUS ChildPnp(DEVICE_OBJECT* device, IRP* irp) {
    auto* child = static_cast<ChildExtension*>(device->DeviceExtension);
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    switch (stack->MinorFunction) {
        case IRP_MN_QUERY_ID:
            return QueryChildId(child, irp);
        case IRP_MN_QUERY_CAPABILITIES: {
            DEVICE_CAPABILITIES* caps = stack->Parameters.DeviceCapabilities.Capabilities;
            caps->Removable = 1;
            caps->SurpriseRemovalOK = 1;
            return Complete(irp, STATUS_SUCCESS);
        }
        case IRP_MN_START_DEVICE:
            return Complete(irp, STATUS_SUCCESS);
        case IRP_MN_SURPRISE_REMOVAL:
            FailHeldRequests(child);
            return Complete(irp, STATUS_SUCCESS);
        case IRP_MN_REMOVE_DEVICE: {
            FailHeldRequests(child);
            KIRQL irql;
            KeAcquireSpinLock(&child->bus->lock, &irql);
            const bool unplugged = !child->onBus;
            KeReleaseSpinLock(&child->bus->lock, irql);
            Complete(irp, STATUS_SUCCESS);
            if (unplugged) {
                IoDeleteDevice(device);
            }
            return STATUS_SUCCESS;
        }
        default:
            return Complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
    }
}

// The requests that hidclass hands down through the minidriver.

NTSTATUS CopyOut(IRP* irp, const void* data, ULONG length) {
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    if (stack->Parameters.DeviceIoControl.OutputBufferLength < length) {
        return Complete(irp, STATUS_BUFFER_TOO_SMALL);
    }
    RtlCopyMemory(irp->UserBuffer, data, length);
    return Complete(irp, STATUS_SUCCESS, length);
}

// Wine's hidclass still reads a device that declares no input report, with a buffer whose
// length has wrapped round: such a child holds its read until removal and never fills it.
bool HasInputReport(const ChildExtension* child) {
    return child->shape.inputPayload != 0;
}

// What a read returns: the report-ID byte of a numbered report, then the declared payload.
ULONG InputReportLength(const VirtualBoardShape& shape) {
    return shape.inputPayload + (shape.reportId != 0 ? 1 : 0);
}

// Completes `read` with the firmware's payload as the child's input report: cut to the declared
// payload, or padded with zeros up to it, after the report ID when reports are numbered.
void CompleteRead(const VirtualBoardShape& shape, IRP* read, const VirtualBoardReport& report) {
    auto* out = static_cast<UCHAR*>(read->UserBuffer);
    if (shape.reportId != 0) {
        *out++ = shape.reportId;
    }
    const ULONG payload = shape.inputPayload;
    const ULONG copied =
        payload < VIRTUAL_BOARD_PAYLOAD_BYTES ? payload : VIRTUAL_BOARD_PAYLOAD_BYTES;
    RtlCopyMemory(out, report.payload, copied);
    RtlZeroMemory(out + copied, payload - copied);
    Complete(read, STATUS_SUCCESS, InputReportLength(shape));
}

NTSTATUS ReadReport(ChildExtension* child, IRP* irp) {
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    if (HasInputReport(child) &&
        stack->Parameters.DeviceIoControl.OutputBufferLength < InputReportLength(child->shape)) {
        return Complete(irp, STATUS_BUFFER_TOO_SMALL);
    }
    KIRQL irql;
    KeAcquireSpinLock(&child->bus->lock, &irql);
    if (child->removed) {
        KeReleaseSpinLock(&child->bus->lock, irql);
        return Complete(irp, STATUS_DELETE_PENDING);
    }
    VirtualBoardReport report;
    if (HasInputReport(child) && child->input.Pop(&report)) {
        KeReleaseSpinLock(&child->bus->lock, irql);
        CompleteRead(child->shape, irp, report);
        return STATUS_SUCCESS;
    }
    const bool held = HoldLocked(&child->heldRead, irp, CancelHeldRead);
    KeReleaseSpinLock(&child->bus->lock, irql);
    return held ? STATUS_PENDING : Complete(irp, STATUS_CANCELLED);
}

void CompleteTake(IRP* take, const VirtualBoardReport& report) {
    RtlCopyMemory(take->AssociatedIrp.SystemBuffer, &report, sizeof report);
    Complete(take, STATUS_SUCCESS, sizeof report);
}

// A write's report as the controller takes it.
VirtualBoardReport OutputOf(ULONG instance, const IRP* write) {
    const auto* packet = static_cast<const HID_XFER_PACKET*>(write->UserBuffer);
    VirtualBoardReport report;
    RtlZeroMemory(&report, sizeof report);
    report.instance = instance;
    const ULONG length = packet->reportBufferLen < VIRTUAL_BOARD_PAYLOAD_BYTES
                             ? packet->reportBufferLen
                             : VIRTUAL_BOARD_PAYLOAD_BYTES;
    RtlCopyMemory(report.payload, packet->reportBuffer, length);
    return report;
}

// With the lock held: the firmware takes the report of `write`. A take that the controller
// left waiting gets it, and is returned to be completed with `*taken` after unlocking.
IRP* DeliverLocked(BusExtension* bus, ULONG instance, const IRP* write, VirtualBoardReport* taken) {
    const VirtualBoardReport report = OutputOf(instance, write);
    IRP* take = TakeHeldLocked(&bus->heldTake);
    if (take == nullptr) {
        bus->output.Push(report);
    } else {
        *taken = report;
    }
    return take;
}

NTSTATUS CompleteWrite(IRP* write) {
    const auto* packet = static_cast<const HID_XFER_PACKET*>(write->UserBuffer);
    // The whole report as written, its report-ID byte included, as Windows counts it.
    return Complete(write, STATUS_SUCCESS, packet->reportBufferLen + 1);
}

// With the lock held: the child is no longer among the bus's children, as when unplugged; false
// when it already was not.
bool TakeOffBusLocked(ChildExtension* child) {
    BusExtension* bus = child->bus;
    for (ULONG i = 0; i < kMaxChildren; ++i) {
        if (bus->children[i] != nullptr && bus->children[i]->DeviceExtension == child) {
            bus->children[i] = nullptr;
            child->onBus = false;
            return true;
        }
    }
    return false;
}

NTSTATUS WriteReport(ChildExtension* child, IRP* irp) {
    BusExtension* bus = child->bus;
    KIRQL irql;
    KeAcquireSpinLock(&bus->lock, &irql);
    // An unplugged board takes nothing, even before hidclass has heard of its removal.
    if (!child->onBus || child->removed) {
        KeReleaseSpinLock(&bus->lock, irql);
        return Complete(irp, STATUS_DELETE_PENDING);
    }
    if (child->writeMode == VIRTUAL_BOARD_WRITES_FAILED) {
        KeReleaseSpinLock(&bus->lock, irql);
        return Complete(irp, STATUS_IO_DEVICE_ERROR);
    }
    if (child->writeMode == VIRTUAL_BOARD_WRITES_HELD ||
        child->writeMode == VIRTUAL_BOARD_WRITES_LEAVE_BUS) {
        IoMarkIrpPending(irp);
        InsertTailList(&child->heldWrites, &irp->Tail.Overlay.ListEntry);
        const bool leaves =
            child->writeMode == VIRTUAL_BOARD_WRITES_LEAVE_BUS && TakeOffBusLocked(child);
        KeReleaseSpinLock(&bus->lock, irql);
        if (leaves) {
            // The PnP manager removes the child, which fails the write it holds.
            IoInvalidateDeviceRelations(bus->physical, BusRelations);
        }
        return STATUS_PENDING;
    }
    VirtualBoardReport taken;
    IRP* take = DeliverLocked(bus, child->instance, irp, &taken);
    KeReleaseSpinLock(&bus->lock, irql);
    if (take != nullptr) {
        CompleteTake(take, taken);
    }
    return CompleteWrite(irp);
}

// The strings that hidclass asks for. Windows numbers them 14 to 16 (HID_STRING_ID_*); Wine 8's
// hidclass asks with 1 to 3. The id is the low word of the value that stands in the place of
// the request's input buffer pointer.
enum class HidString { Manufacturer, Product, SerialNumber, Other };

HidString RequestedString(const IO_STACK_LOCATION* stack) {
    const auto id = static_cast<ULONG>(
        reinterpret_cast<ULONG_PTR>(stack->Parameters.DeviceIoControl.Type3InputBuffer) & 0xFFFF);
    switch (id) {
        case 14:
        case 1:
            return HidString::Manufacturer;
        case 15:
        case 2:
            return HidString::Product;
        case 16:
        case 3:
            return HidString::SerialNumber;
        default:
            return HidString::Other;
    }
}

NTSTATUS GetString(ChildExtension* child, IRP* irp) {
    static const WCHAR kManufacturer[] = L"Porvik";
    static const WCHAR kProduct[] = L"Porvik virtual board";
    switch (RequestedString(IoGetCurrentIrpStackLocation(irp))) {
        case HidString::Manufacturer:
            return CopyOut(irp, kManufacturer, sizeof kManufacturer);
        case HidString::Product:
            return CopyOut(irp, kProduct, sizeof kProduct);
        case HidString::SerialNumber: {
            // A device without a serial number has no such string.
            ULONG units = 0;
            while (units < VIRTUAL_BOARD_SERIAL_UNITS - 1 && child->serialNumber[units] != 0) {
                ++units;
            }
            if (units == 0) {
                return Complete(irp, STATUS_INVALID_PARAMETER);
            }
            return CopyOut(irp, child->serialNumber, (units + 1) * sizeof(WCHAR));
        }
        case HidString::Other:
            break;
    }
    return Complete(irp, STATUS_INVALID_PARAMETER);
}

NTSTATUS ChildHidRequest(ChildExtension* child, IRP* irp) {
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    switch (stack->Parameters.DeviceIoControl.IoControlCode) {
        case VIRTUAL_BOARD_HID_GET_DEVICE_DESCRIPTOR: {
            HidDescriptor descriptor{};
            descriptor.length = sizeof descriptor;
            descriptor.descriptorType = 0x21;
            descriptor.hidVersion = 0x0111;
            descriptor.descriptorCount = 1;
            descriptor.reportType = 0x22;
            descriptor.reportLength = static_cast<USHORT>(child->reportDescriptorLength);
            return CopyOut(irp, &descriptor, sizeof descriptor);
        }
        case VIRTUAL_BOARD_HID_GET_REPORT_DESCRIPTOR:
            return CopyOut(irp, child->reportDescriptor, child->reportDescriptorLength);
        case VIRTUAL_BOARD_HID_GET_DEVICE_ATTRIBUTES: {
            HidDeviceAttributes attributes{};
            attributes.size = sizeof attributes;
            attributes.vendorId = child->vendorId;
            attributes.productId = child->productId;
            attributes.versionNumber = 0x0001;
            return CopyOut(irp, &attributes, sizeof attributes);
        }
        case VIRTUAL_BOARD_HID_GET_STRING:
            return GetString(child, irp);
        case VIRTUAL_BOARD_HID_READ_REPORT:
            return ReadReport(child, irp);
        case VIRTUAL_BOARD_HID_WRITE_REPORT:
            return WriteReport(child, irp);
        default:
            return Complete(irp, STATUS_NOT_SUPPORTED);
    }
}

// The bus itself.

NTSTATUS PassDown(BusExtension* bus, IRP* irp) {
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(bus->lower, irp);
}

NTSTATUS ReportChildren(BusExtension* bus, IRP* irp) {
    auto* relations = static_cast<DEVICE_RELATIONS*>(ExAllocatePoolWithTag(
        PagedPool, sizeof(DEVICE_RELATIONS) + kMaxChildren * sizeof(DEVICE_OBJECT*), kPoolTag));
    if (relations == nullptr) {
        return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
    }
    relations->Count = 0;
    KIRQL irql;
    KeAcquireSpinLock(&bus->lock, &irql);
    for (DEVICE_OBJECT* child : bus->children) {
        if (child != nullptr) {
            ObReferenceObject(child);
            relations->Objects[relations->Count++] = child;
        }
    }
    KeReleaseSpinLock(&bus->lock, irql);
    irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(relations);
    irp->IoStatus.Status = STATUS_SUCCESS;
    return PassDown(bus, irp);
}

NTSTATUS BusPnp(BusExtension* bus, IRP* irp) {
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    switch (stack->MinorFunction) {
        case IRP_MN_START_DEVICE: {
            const NTSTATUS status = PassDown(bus, irp);
            IoSetDeviceInterfaceState(&bus->controlLink, TRUE);
            return status;
        }
        case IRP_MN_QUERY_DEVICE_RELATIONS:
            if (stack->Parameters.QueryDeviceRelations.Type == BusRelations) {
                return ReportChildren(bus, irp);
            }
            return PassDown(bus, irp);
        case IRP_MN_SURPRISE_REMOVAL:
            IoSetDeviceInterfaceState(&bus->controlLink, FALSE);
            return PassDown(bus, irp);
        case IRP_MN_REMOVE_DEVICE: {
            IoSetDeviceInterfaceState(&bus->controlLink, FALSE);
            const NTSTATUS status = PassDown(bus, irp);
            RtlFreeUnicodeString(&bus->controlLink);
            IoDetachDevice(bus->lower);
            IoDeleteDevice(bus->self);
            return status;
        }
        default:
            return PassDown(bus, irp);
    }
}

NTSTATUS NTAPI DispatchPnp(DEVICE_OBJECT* device, IRP* irp) {
    auto* header = static_cast<ExtensionHeader*>(device->DeviceExtension);
    if (header->isBus) {
        return BusPnp(static_cast<BusExtension*>(device->DeviceExtension), irp);
    }
    return ChildPnp(device, irp);
}

ChildExtension* FindChildLocked(BusExtension* bus, ULONG instance) {
    for (DEVICE_OBJECT* device : bus->children) {
        if (device == nullptr) {
            continue;
        }
        auto* child = static_cast<ChildExtension*>(device->DeviceExtension);
        if (child->instance == instance) {
            return child;
        }
    }
    return nullptr;
}

NTSTATUS Plug(BusExtension* bus, IRP* irp) {
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    if (stack->Parameters.DeviceIoControl.InputBufferLength < sizeof(VirtualBoardIds) ||
        stack->Parameters.DeviceIoControl.OutputBufferLength < sizeof(VirtualBoardHandle)) {
        return Complete(irp, STATUS_BUFFER_TOO_SMALL);
    }
    const auto ids = *static_cast<const VirtualBoardIds*>(irp->AssociatedIrp.SystemBuffer);

    DEVICE_OBJECT* device = nullptr;
    NTSTATUS status =
        IoCreateDevice(bus->self->DriverObject, sizeof(ChildExtension), nullptr,
                       FILE_DEVICE_BUS_EXTENDER, FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &device);
    if (!NT_SUCCESS(status)) {
        return Complete(irp, status);
    }
    auto* child = static_cast<ChildExtension*>(device->DeviceExtension);
    RtlZeroMemory(child, sizeof *child);
    child->bus = bus;
    child->vendorId = ids.vendorId;
    child->productId = ids.productId;
    child->shape = ids.shape;
    RtlCopyMemory(child->serialNumber, ids.serialNumber, sizeof child->serialNumber);
    child->serialNumber[VIRTUAL_BOARD_SERIAL_UNITS - 1] = 0;
    child->reportDescriptorLength = BuildReportDescriptor(ids.shape, child->reportDescriptor);
    child->onBus = true;
    InitializeListHead(&child->heldWrites);

    KIRQL irql;
    KeAcquireSpinLock(&bus->lock, &irql);
    ULONG free = kMaxChildren;
    for (ULONG i = 0; i < kMaxChildren && free == kMaxChildren; ++i) {
        if (bus->children[i] == nullptr) {
            free = i;
        }
    }
    if (free != kMaxChildren) {
        child->instance = ++bus->nextInstance;
        bus->children[free] = device;
    }
    KeReleaseSpinLock(&bus->lock, irql);
    if (free == kMaxChildren) {
        IoDeleteDevice(device);
        return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
    }
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    IoInvalidateDeviceRelations(bus->physical, BusRelations);

    static_cast<VirtualBoardHandle*>(irp->AssociatedIrp.SystemBuffer)->instance = child->instance;
    return Complete(irp, STATUS_SUCCESS, sizeof(VirtualBoardHandle));
}

NTSTATUS Unplug(BusExtension* bus, IRP* irp) {
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    if (stack->Parameters.DeviceIoControl.InputBufferLength < sizeof(VirtualBoardHandle)) {
        return Complete(irp, STATUS_BUFFER_TOO_SMALL);
    }
    const ULONG instance =
        static_cast<const VirtualBoardHandle*>(irp->AssociatedIrp.SystemBuffer)->instance;
    KIRQL irql;
    KeAcquireSpinLock(&bus->lock, &irql);
    ChildExtension* child = FindChildLocked(bus, instance);
    if (child != nullptr) {
        TakeOffBusLocked(child);
    }
    KeReleaseSpinLock(&bus->lock, irql);
    if (child == nullptr) {
        return Complete(irp, STATUS_NO_SUCH_DEVICE);
    }
    // The PnP manager removes the child, which deletes it.
    IoInvalidateDeviceRelations(bus->physical, BusRelations);
    return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS PushInput(BusExtension* bus, IRP* irp) {
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    if (stack->Parameters.DeviceIoControl.InputBufferLength < sizeof(VirtualBoardReport)) {
        return Complete(irp, STATUS_BUFFER_TOO_SMALL);
    }
    const auto& report = *static_cast<const VirtualBoardReport*>(irp->AssociatedIrp.SystemBuffer);
    KIRQL irql;
    KeAcquireSpinLock(&bus->lock, &irql);
    ChildExtension* child = FindChildLocked(bus, report.instance);
    IRP* read = nullptr;
    VirtualBoardShape shape = {};  // copied: the child may be gone once the lock is released
    if (child != nullptr && HasInputReport(child)) {
        shape = child->shape;
        read = TakeHeldLocked(&child->heldRead);
        if (read == nullptr) {
            child->input.Push(report);
        }
    }
    KeReleaseSpinLock(&bus->lock, irql);
    if (child == nullptr) {
        return Complete(irp, STATUS_NO_SUCH_DEVICE);
    }
    if (read != nullptr) {
        CompleteRead(shape, read, report);
    }
    return Complete(irp, STATUS_SUCCESS);
}

// Sets what a child does with its writes; the writes it held are taken in order, or fail,
// once it no longer holds them.
NTSTATUS SetWriteMode(BusExtension* bus, IRP* irp) {
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    if (stack->Parameters.DeviceIoControl.InputBufferLength < sizeof(VirtualBoardWriteMode)) {
        return Complete(irp, STATUS_BUFFER_TOO_SMALL);
    }
    const auto request =
        *static_cast<const VirtualBoardWriteMode*>(irp->AssociatedIrp.SystemBuffer);
    if (request.mode > VIRTUAL_BOARD_WRITES_LEAVE_BUS) {
        return Complete(irp, STATUS_INVALID_PARAMETER);
    }
    KIRQL irql;
    KeAcquireSpinLock(&bus->lock, &irql);
    ChildExtension* child = FindChildLocked(bus, request.instance);
    if (child == nullptr) {
        KeReleaseSpinLock(&bus->lock, irql);
        return Complete(irp, STATUS_NO_SUCH_DEVICE);
    }
    child->writeMode = request.mode;
    LIST_ENTRY released;
    InitializeListHead(&released);
    IRP* take = nullptr;
    VirtualBoardReport taken;
    if (child->writeMode != VIRTUAL_BOARD_WRITES_HELD) {
        TakeHeldWritesLocked(child, &released);
    }
    if (child->writeMode == VIRTUAL_BOARD_WRITES_TAKEN ||
        child->writeMode == VIRTUAL_BOARD_WRITES_LEAVE_BUS) {
        for (LIST_ENTRY* entry = released.Flink; entry != &released; entry = entry->Flink) {
            if (IRP* waiting = DeliverLocked(bus, child->instance, WriteOf(entry), &taken)) {
                take = waiting;
            }
        }
    }
    const bool failed = child->writeMode == VIRTUAL_BOARD_WRITES_FAILED;
    KeReleaseSpinLock(&bus->lock, irql);
    if (take != nullptr) {
        CompleteTake(take, taken);
    }
    while (!IsListEmpty(&released)) {
        IRP* write = WriteOf(RemoveHeadList(&released));
        if (failed) {
            Complete(write, STATUS_IO_DEVICE_ERROR);
        } else {
            CompleteWrite(write);
        }
    }
    return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS TakeOutput(BusExtension* bus, IRP* irp) {
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    if (stack->Parameters.DeviceIoControl.OutputBufferLength < sizeof(VirtualBoardReport)) {
        return Complete(irp, STATUS_BUFFER_TOO_SMALL);
    }
    KIRQL irql;
    KeAcquireSpinLock(&bus->lock, &irql);
    VirtualBoardReport report;
    if (bus->output.Pop(&report)) {
        KeReleaseSpinLock(&bus->lock, irql);
        CompleteTake(irp, report);
        return STATUS_SUCCESS;
    }
    if (bus->heldTake != nullptr) {
        KeReleaseSpinLock(&bus->lock, irql);
        return Complete(irp, STATUS_DEVICE_BUSY);
    }
    const bool held = HoldLocked(&bus->heldTake, irp, CancelHeldTake);
    KeReleaseSpinLock(&bus->lock, irql);
    return held ? STATUS_PENDING : Complete(irp, STATUS_CANCELLED);
}

NTSTATUS NTAPI DispatchControl(DEVICE_OBJECT* device, IRP* irp) {
    auto* header = static_cast<ExtensionHeader*>(device->DeviceExtension);
    if (!header->isBus) {
        return Complete(irp, STATUS_NOT_SUPPORTED);
    }
    auto* bus = static_cast<BusExtension*>(device->DeviceExtension);
    switch (IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.IoControlCode) {
        case IOCTL_VIRTUAL_BOARD_PLUG:
            return Plug(bus, irp);
        case IOCTL_VIRTUAL_BOARD_UNPLUG:
            return Unplug(bus, irp);
        case IOCTL_VIRTUAL_BOARD_PUSH_INPUT:
            return PushInput(bus, irp);
        case IOCTL_VIRTUAL_BOARD_TAKE_OUTPUT:
            return TakeOutput(bus, irp);
        case IOCTL_VIRTUAL_BOARD_WRITE_MODE:
            return SetWriteMode(bus, irp);
        default:
            return Complete(irp, STATUS_NOT_SUPPORTED);
    }
}

NTSTATUS NTAPI DispatchInternalControl(DEVICE_OBJECT* device, IRP* irp) {
    auto* header = static_cast<ExtensionHeader*>(device->DeviceExtension);
    if (header->isBus) {
        return Complete(irp, STATUS_NOT_SUPPORTED);
    }
    return ChildHidRequest(static_cast<ChildExtension*>(device->DeviceExtension), irp);
}

NTSTATUS NTAPI DispatchOpenClose(DEVICE_OBJECT*, IRP* irp) {
    return Complete(irp, STATUS_SUCCESS);
}

// The controller's handle closes: a take it left held ends.
NTSTATUS NTAPI DispatchCleanup(DEVICE_OBJECT* device, IRP* irp) {
    auto* header = static_cast<ExtensionHeader*>(device->DeviceExtension);
    if (header->isBus) {
        auto* bus = static_cast<BusExtension*>(device->DeviceExtension);
        KIRQL irql;
        KeAcquireSpinLock(&bus->lock, &irql);
        IRP* take = TakeHeldLocked(&bus->heldTake);
        KeReleaseSpinLock(&bus->lock, irql);
        if (take != nullptr) {
            Complete(take, STATUS_CANCELLED);
        }
    }
    return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS NTAPI AddBus(DRIVER_OBJECT* driver, DEVICE_OBJECT* physical) {
    DEVICE_OBJECT* device = nullptr;
    NTSTATUS status = IoCreateDevice(driver, sizeof(BusExtension), nullptr,
                                     FILE_DEVICE_BUS_EXTENDER, 0, FALSE, &device);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    auto* bus = static_cast<BusExtension*>(device->DeviceExtension);
    RtlZeroMemory(bus, sizeof *bus);
    bus->header.isBus = true;
    bus->self = device;
    bus->physical = physical;
    KeInitializeSpinLock(&bus->lock);
    status = IoRegisterDeviceInterface(physical, &kVirtualBoardControlInterface, nullptr,
                                       &bus->controlLink);
    if (!NT_SUCCESS(status)) {
        IoDeleteDevice(device);
        return status;
    }
    bus->lower = IoAttachDeviceToDeviceStack(device, physical);
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}

}  // namespace

extern "C" NTSTATUS NTAPI DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
    driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
    driver->MajorFunction[IRP_MJ_CREATE] = DispatchOpenClose;
    driver->MajorFunction[IRP_MJ_CLOSE] = DispatchOpenClose;
    driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchCleanup;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchControl;
    driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = DispatchInternalControl;
    driver->DriverExtension->AddDevice = AddBus;
    return STATUS_SUCCESS;
}
