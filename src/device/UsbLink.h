#pragma once

#include "device/UsbBackend.h"

namespace Korvane
{
/** The device's answer that means "yes": the 32-bit word 0x10. */
constexpr juce::uint32 ackWord = 0x10;

/** How the device answered a settings page write (reply words 0x10, 0x31..0x34). */
enum WriteStatus
{
    writeStatusWritten = 0,      // 0x10
    writeStatusWrittenAlt = 1,   // 0x31, also a success
    writeStatusCrcError = 2,     // 0x32
    writeStatusSaveFailed = 3,   // 0x33
    writeStatusDeviceError = 4   // 0x34
};

/** A connection to one USB vendor interface of the device. This class speaks the
    normal-mode protocol on interface 4 (32-bit command words); BootloaderLink adds
    the bootloader's framed requests on interface 0.

    Every transfer is a synchronous bulk transfer with a 1000 ms time-out. A transfer
    that moves fewer bytes than asked is recorded as -99; one that finds the device
    gone (-4) closes the link, so the next use reopens it.

    A reply may come after its time-out and then waits in the IN endpoint, where it
    would be read as the answer to the next request, and every answer after it would
    be one behind. So after a time-out or a reply that was not the one expected, the
    next request first drains the endpoint: short reads until one times out. */
class UsbLink
{
public:
    explicit UsbLink (UsbBackend& backend);
    ~UsbLink();

    /** Finds the first matching device, opens it and claims the interface. Returns a
        libusb code (-4 when nothing matches). Does not mark the link connected. */
    int open();
    /** Recounts the matching devices into getDeviceCount() without opening anything. */
    int rescan();
    /** Releases and closes the device if the link is connected; always leaves it closed. */
    void close();
    /** Makes sure the link is open and the device answers the presence check (0x10). */
    bool reconnect();

    bool sendCommand (juce::uint8 code);
    bool identify (int& modelType, juce::uint16& firmwareVersion);
    bool readBlock (int index, juce::uint8* data16);
    bool writeBlock (int index, const juce::uint8* data16, WriteStatus& status);

    /** The reply just read was not the answer its request expects; it may be one that
        came late, so the endpoint is drained before the next request. */
    void noteUnexpectedReply() { drainBeforeNextRequest = true; }

    bool hasInitFailed() const { return initFailed; }
    bool isConnected() const { return connected; }
    bool isOpen() const { return handle != nullptr; }
    void markConnected() { connected = true; }
    void markDisconnected() { connected = false; }
    int getDeviceCount() const { return deviceCount; }
    int getLastResult() const { return lastResult; }

    static constexpr unsigned int transferTimeoutMs = 1000;
    /** A drain's read waits this long for a stale reply; at most this many are read. */
    static constexpr unsigned int drainReadTimeoutMs = 100;
    static constexpr int mostStaleReplies = 8;

protected:
    UsbLink (UsbBackend& backend, int interfaceNumber, juce::uint8 endpointOut, juce::uint8 endpointIn);

    enum class Readiness { ready, initFailed, notConnected };

    /** The checks made before every transfer of an exchange; a missing handle
        disconnects the link. */
    Readiness checkReady();
    /** One bulk transfer; stores its code (short transfers as -99) and disconnects on -4. */
    int transfer (juce::uint8 endpoint, juce::uint8* data, int length);
    /** Reads and drops what waits in the IN endpoint, when a time-out or an unexpected
        reply may have left something there; keeps lastResult. */
    void drainStaleReplies();
    void disconnect();
    void releaseAndClose();

    /** Opens the link if it is not connected (the first step of identify/readBlock/writeBlock). */
    bool ensureOpen();
    /** Whether a reply's first word is the acknowledgement; notes it when it is not. */
    bool acknowledged (const juce::uint8* reply);
    /** Sends a request and reads a reply of exactly the given length. */
    bool exchange (juce::uint8* request, int requestLength, juce::uint8* reply, int replyLength);

    UsbBackend& usb;
    UsbHandle* handle = nullptr;
    bool initFailed = false;
    int deviceCount = 0;
    int lastResult = 0;
    const int interfaceNumber;
    const juce::uint8 endpointOut;
    const juce::uint8 endpointIn;
    bool connected = false;
    bool drainBeforeNextRequest = false;

private:
    /** Walks the device list; counts matches and returns the first one (or nullptr). */
    UsbDevice* matchDevices (const std::vector<UsbDevice*>& devices);
    bool interfaceMatches (const UsbConfigDescriptor& config) const;
    int selectBootloaderConfiguration();

    JUCE_DECLARE_NON_COPYABLE (UsbLink)
};
} // namespace Korvane
