/*
 * Finds the vendor's device on the bus by vendor id, product id, interface class and endpoint
 * pair, opens it and claims one interface, then runs fixed-length request/reply exchanges over its
 * bulk endpoints. Two states steer it: handle says a device is open, and connected says the link
 * is in use. open() sets only the handle, and reconnect or ensureOpen then mark the link
 * connected. Each exchange checks readiness, drains stale replies when an earlier transfer timed
 * out or a reply was unexpected, then writes the request and reads the reply. lastResult keeps the
 * libusb code of the latest step for callers.
 */
#include "device/UsbLink.h"

#include "base/Crc32Words.h"
#include "base/ModelTable.h"

namespace Korvane
{
namespace
{
    constexpr juce::uint16 vendorId = 0x28E9;
    constexpr juce::uint16 productIds[] = { 0xA1E4, 0x57B0, 0x57A0 };
    constexpr juce::uint8 vendorClass = 0xFF;

    bool isKnownProduct (juce::uint16 productId)
    {
        for (auto id : productIds)
            if (id == productId)
                return true;

        return false;
    }
} // namespace

// Normal mode uses interface 4, with OUT endpoint 0x03 and IN endpoint 0x83; bit 7 of an endpoint
// address marks the IN direction.
UsbLink::UsbLink (UsbBackend& backend) : UsbLink (backend, 4, 0x03, 0x83) {}

UsbLink::UsbLink (UsbBackend& backend, int interfaceNum, juce::uint8 outEndpoint, juce::uint8 inEndpoint)
    : usb (backend), interfaceNumber (interfaceNum), endpointOut (outEndpoint), endpointIn (inEndpoint)
{
    // A failed init sets initFailed, which blocks every later USB call and keeps the destructor
    // from calling exit, since exit pairs only with a successful init.
    lastResult = usb.init();
    initFailed = (lastResult != 0);
}

UsbLink::~UsbLink()
{
    if (initFailed)
        return;

    if (handle != nullptr)
    {
        usb.releaseInterface (handle, interfaceNumber);
        usb.close (handle);
    }

    usb.exit();
}

bool UsbLink::interfaceMatches (const UsbConfigDescriptor& config) const
{
    // Interfaces are indexed by number, so interface 4 needs at least five entries. Only the first
    // alternate setting is checked, and its first two endpoints may come in either order.
    if ((int) config.interfaces.size() <= interfaceNumber)
        return false;

    const auto& alternates = config.interfaces[(size_t) interfaceNumber];

    if (alternates.empty())
        return false;

    const auto& alt = alternates.front();

    if (alt.interfaceClass != vendorClass || alt.endpointAddresses.size() < 2)
        return false;

    const auto first = alt.endpointAddresses[0];
    const auto second = alt.endpointAddresses[1];
    return (first == endpointOut && second == endpointIn) || (first == endpointIn && second == endpointOut);
}

UsbDevice* UsbLink::matchDevices (const std::vector<UsbDevice*>& devices)
{
    UsbDevice* firstMatch = nullptr;
    // The count and code are reset for each walk, so rescan reports only what this listing found.
    deviceCount = 0;
    lastResult = 0;

    for (auto* device : devices)
    {
        // lastResult is cleared per device, so after the loop it holds the last device's
        // config-descriptor code, or 0 if that device was skipped before the descriptor was read.
        lastResult = 0;
        UsbDeviceDescriptor descriptor;

        // A device whose descriptor cannot be read is skipped silently, the same as a foreign
        // device.
        if (usb.getDeviceDescriptor (device, descriptor) != 0 || descriptor.idVendor != vendorId
            || ! isKnownProduct (descriptor.idProduct))
            continue;

        UsbConfigDescriptor config;
        lastResult = usb.getActiveConfigDescriptor (device, config);

        if (lastResult != 0 || ! interfaceMatches (config))
            continue;

        ++deviceCount;

        if (firstMatch == nullptr)
            firstMatch = device;
    }

    return firstMatch;
}

int UsbLink::open()
{
    // Reopening first releases and closes the previous handle, so two handles are never held at
    // once.
    if (handle != nullptr && ! initFailed)
        releaseAndClose();

    std::vector<UsbDevice*> devices;
    lastResult = usb.getDeviceList (devices);

    // A negative value is an error; otherwise it is the number of devices listed.
    if (lastResult < 0)
        return lastResult;

    auto* device = matchDevices (devices);

    if (device == nullptr)
    {
        usb.freeDeviceList (devices);
        // If every candidate was skipped, this returns -4. If the last device examined failed its
        // config-descriptor read, that error code is returned instead.
        return lastResult != 0 ? lastResult : usbErrorNoDevice;
    }

    lastResult = usb.open (device, handle);
    // The device list is freed only after the open call, so the device is still referenced by the
    // list while it is being opened.
    usb.freeDeviceList (devices);

    if (lastResult != 0)
    {
        handle = nullptr;
        return lastResult;
    }

    // Only the bootloader interface (0) needs configuration 1. Linux refuses to change
    // the configuration while an interface is claimed, so it is selected first, and
    // only when another one is active (selecting it anew would reset the device).
    if (interfaceNumber == 0)
        lastResult = selectBootloaderConfiguration();

    if (lastResult == 0)
        lastResult = usb.claimInterface (handle, interfaceNumber);

    // Whether configuration or claim failed, the handle is closed and cleared, leaving the link
    // closed.
    if (lastResult != 0)
    {
        usb.close (handle);
        handle = nullptr;
    }

    return lastResult;
}

int UsbLink::selectBootloaderConfiguration()
{
    int active = 0;

    if (const auto result = usb.getConfiguration (handle, active); result != 0)
        return result;

    // If configuration 1 is already active, nothing is sent; otherwise the device is switched to
    // it.
    return active == 1 ? 0 : usb.setConfiguration (handle, 1);
}

int UsbLink::rescan()
{
    std::vector<UsbDevice*> devices;
    lastResult = usb.getDeviceList (devices);

    if (lastResult < 0)
        return lastResult;

    // Only the device count and lastResult matter here; the first match that matchDevices returns
    // is ignored.
    matchDevices (devices);
    usb.freeDeviceList (devices);
    return lastResult;
}

void UsbLink::releaseAndClose()
{
    usb.releaseInterface (handle, interfaceNumber);
    usb.close (handle);
    handle = nullptr;
}

void UsbLink::close()
{
    // A handle that was opened but never marked connected is left open here; only the flag is
    // cleared.
    if (connected && ! initFailed && handle != nullptr)
        releaseAndClose();

    connected = false;
}

void UsbLink::disconnect()
{
    // Unlike close, this releases any open handle whether or not the link was marked connected.
    connected = false;

    if (! initFailed && handle != nullptr)
        releaseAndClose();
}

bool UsbLink::reconnect()
{
    if (initFailed)
        return false;

    if (connected)
    {
        // sendCommand does not re-enter reconnect here, because connected is still true. A failed
        // presence check drops the link and falls through to a fresh open.
        rescan();

        if (sendCommand (0x10))
            return true;

        connected = false;
    }

    if (open() != 0)
        return false;

    connected = true;
    return true;
}

UsbLink::Readiness UsbLink::checkReady()
{
    if (initFailed)
        return Readiness::initFailed;

    if (! connected)
        return Readiness::notConnected;

    // The link is marked connected but holds no device, so the state is brought back to
    // disconnected.
    if (handle == nullptr)
    {
        disconnect();
        return Readiness::notConnected;
    }

    return Readiness::ready;
}

int UsbLink::transfer (juce::uint8 endpoint, juce::uint8* data, int length)
{
    int transferred = 0;
    lastResult = usb.bulkTransfer (handle, endpoint, data, length, transferred, transferTimeoutMs);

    // A short transfer counts as a failure: asking for 20 bytes and moving 8 records -99.
    if (lastResult == 0 && transferred != length)
        lastResult = usbErrorOther;

    if (lastResult == usbErrorNoDevice)
        disconnect();

    // A reply to this request may still arrive, so the IN endpoint is drained before the next
    // request.
    if (lastResult == usbErrorTimeout)
        drainBeforeNextRequest = true;

    return lastResult;
}

void UsbLink::drainStaleReplies()
{
    if (! drainBeforeNextRequest || handle == nullptr)
        return;

    drainBeforeNextRequest = false;
    juce::uint8 stale[512]; // a high-speed packet; every reply is far shorter

    // The loop stops at the first read that does not succeed, normally a 100 ms time-out on an
    // empty endpoint. At most 8 stale packets are dropped.
    for (int i = 0; i < mostStaleReplies; ++i)
    {
        int transferred = 0;

        if (usb.bulkTransfer (handle, endpointIn, stale, (int) sizeof (stale), transferred, drainReadTimeoutMs) != usbSuccess)
            return;
    }
}

bool UsbLink::exchange (juce::uint8* request, int requestLength, juce::uint8* reply, int replyLength)
{
    if (checkReady() != Readiness::ready)
        return false;

    drainStaleReplies();

    if (transfer (endpointOut, request, requestLength) != 0)
        return false;

    // The reply must be exactly replyLength bytes, because transfer records a shorter read as -99.
    return checkReady() == Readiness::ready && transfer (endpointIn, reply, replyLength) == 0;
}

bool UsbLink::ensureOpen()
{
    if (connected)
        return true;

    // Unlike reconnect, this only opens the device and sends no presence check.
    if (initFailed || open() != 0)
        return false;

    connected = true;
    return true;
}

bool UsbLink::acknowledged (const juce::uint8* reply)
{
    // The first four bytes are read as a little-endian word and compared with 0x10.
    if (readLE32 (reply) == ackWord)
        return true;

    noteUnexpectedReply();
    return false;
}

bool UsbLink::sendCommand (juce::uint8 code)
{
    if (! connected && ! reconnect())
        return false;

    juce::uint8 request[4] {};
    juce::uint8 reply[4] {};
    // A command code such as 0x31 goes out as the bytes 31 00 00 00.
    writeLE32 (request, code);

    return exchange (request, 4, reply, 4) && acknowledged (reply);
}

bool UsbLink::identify (int& modelType, juce::uint16& firmwareVersion)
{
    if (! ensureOpen())
        return false;

    juce::uint8 request[4] {};
    juce::uint8 reply[8] {};
    writeLE32 (request, 0x20);

    if (! exchange (request, 4, reply, 8) || ! acknowledged (reply))
        return false;

    // The reply layout is the acknowledgement word, then a little-endian 16-bit model at byte 4
    // and the firmware version at byte 6.
    modelType = normaliseModelType (readLE16 (reply + 4));
    firmwareVersion = readLE16 (reply + 6);
    return true;
}

bool UsbLink::readBlock (int index, juce::uint8* data16)
{
    if (! ensureOpen())
        return false;

    juce::uint8 request[4] {};
    juce::uint8 reply[20] {};
    // The block index sits above the low byte of the command word: index 3 gives 0x340.
    writeLE32 (request, (juce::uint32) index * 256u + 0x40u);

    if (! exchange (request, 4, reply, 20) || ! acknowledged (reply))
        return false;

    // The 16 data bytes follow the 4-byte acknowledgement word in the 20-byte reply.
    std::copy (reply + 4, reply + 20, data16);
    return true;
}

bool UsbLink::writeBlock (int index, const juce::uint8* data16, WriteStatus& status)
{
    if (! ensureOpen())
        return false;

    juce::uint8 request[24] {};
    juce::uint8 reply[4] {};
    writeLE32 (request, (juce::uint32) index * 256u + 0x50u);
    std::copy (data16, data16 + 16, request + 4);
    // The request is the command word, 16 data bytes, then a CRC of those 16 bytes at byte 20,
    // which makes 24 bytes.
    writeLE32 (request + 20, crc32WordsOfBytes (data16, 16));

    if (! exchange (request, 24, reply, 4))
        return false;

    // The reply is not put through acknowledged, because several words are valid. A true return
    // means the answer was understood; status says whether the block was actually written.
    switch (readLE32 (reply))
    {
        case 0x10: status = writeStatusWritten;     return true;
        case 0x31: status = writeStatusWrittenAlt;  return true;
        case 0x32: status = writeStatusCrcError;    return true;
        case 0x33: status = writeStatusSaveFailed;  return true;
        case 0x34: status = writeStatusDeviceError; return true;
        default:   noteUnexpectedReply(); return false;
    }
}
} // namespace Korvane
