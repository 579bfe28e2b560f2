#pragma once

#include "BusEvents.h"
#include "DeviceFaults.h"
#include "SimClock.h"

#include "device/UsbBackend.h"

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace Korvane::Sim
{
constexpr int eepromPageCount = 16;
constexpr int flashWordsPerPage = 256;

using EepromPage = std::array<juce::uint8, 16>;
using FlashWords = std::array<juce::uint32, flashWordsPerPage>;

/** A flash page as the bootloader programmed it: the page word (bit 31 as sent) and data. */
struct FlashPage
{
    juce::uint32 pageWord = 0;
    FlashWords words {};
};

/** How descriptors can be wrong, so that a device with the right ids does not match. */
enum class DescriptorFault
{
    none,
    wrongClass,       // the vendor interface is not of class 0xFF
    oneEndpoint,      // it lists only its OUT endpoint
    swappedEndpoints, // IN listed before OUT (still a valid device)
    otherEndpoints    // endpoints with other addresses
};

/** Everything the virtual device remembers; tests read and change it through
    VirtualMetronome::snapshot() and update(). */
struct DeviceState
{
    int modelType = 1;
    juce::uint16 productId = 0xA1E4;
    juce::uint16 firmwareVersion = 0x0282; // 5.2
    bool bootloaderMode = false;
    bool oldBootloader = false;            // answers MIDI identity only through the legacy request

    std::array<EepromPage, eepromPageCount> eeprom {};
    juce::uint32 pageWriteAck = 0x10;      // 0x10 or 0x31: the word a good page write answers

    std::map<int, FlashPage> flash;        // programmed flash pages by page number
    std::set<int> erasedPages;             // pages erased by command 0x20
    FlashWords pageBuffer {};              // filled by frames 0x70..0x81
    std::array<juce::uint32, 4> initVector {};
    juce::uint16 versionWord = 0x0282;     // the bootloader's stored firmware version

    DescriptorFault descriptorFault = DescriptorFault::none;
    bool normalVendorInterface = true;     // false: its normal firmware is reachable through MIDI only
    bool midiPorts = true;                 // false: its normal firmware shows no MIDI ports
    int openResult = 0;                    // what opening its device node returns (-3: closed to this user)
    int claimResult = 0;                   // what claiming the vendor interface returns
    int setConfigurationResult = 0;        // what selecting configuration 1 returns
    int activeConfiguration = 1;           // the kernel selects 1 whenever the device arrives

    int restartDelayMs = 20;               // time away during a restart, either way (in its SimClock's time)
    int transferLatencyUs = 0;             // real time each bulk transfer takes (spun, not slept)
    bool comesBackAfterRestart = true;
    std::optional<juce::uint16> versionAfterRestart; // normal firmware reports this after 0x01
    std::optional<int> modelAfterRestart;

    int closingCommandCount = 0;           // normal-mode 0x30 received
    int transferCount = 0;                 // every bulk transfer that reached the device
    std::vector<std::vector<juce::uint8>> requests; // every request received, in order

    // USB-MIDI side: what arrived on its MIDI port, and how its SysEx replies go wrong.
    std::vector<std::vector<juce::uint8>> midiReceived; // every MIDI message received, in order
    bool midiSilent = false;               // sends no MIDI reply (still takes the restart request)
    bool midiNoteFirst = false;            // sends a note-on before each reply
    int midiReplyDelayMs = 0;              // pause before the reply (after the note, if any)
    int identityReplyDataBytes = 8;        // fewer than 8: a short identity reply
    std::optional<int> midiReportedModel;  // the identity reply names this model instead
    int legacyReplyDataBytes = 164;        // data bytes of the legacy identity reply
    std::vector<juce::uint8> midiRawReply; // when not empty, sent as it is instead of any reply
};

/** The stand-in for one metronome: its USB side in normal and bootloader mode, its
    storage, its restarts and its faults. Thread-safe, since MIDI replies come from a
    thread of their own. */
class VirtualMetronome
{
public:
    struct UsbView
    {
        bool present = false;
        juce::uint16 vendorId = 0x28E9;
        juce::uint16 productId = 0;
        int openResult = 0; // what opening its node returns
        UsbConfigDescriptor config;
    };

    explicit VirtualMetronome (DeviceState initial = {}, std::shared_ptr<const SimClock> clock = nullptr);

    /** A copy of everything, including the log of every request: for tests, not for loops. */
    DeviceState snapshot() const;
    int modelType() const;

    template <typename Fn>
    void update (Fn&& change)
    {
        std::lock_guard<std::mutex> guard (lock);
        settle();
        change (state);
    }

    void addFault (FaultRule rule);
    void clearFaults();

    /** Where its arrivals and departures are announced (its bus's events). */
    void announceTo (std::weak_ptr<BusEvents> busEvents);

    /** Unplugs the device (it stays away) or plugs it back in, in its current mode. */
    void unplug();
    void plugIn();
    /** Ends a restart under way at once, as if its delay had passed. */
    void finishRestartNow();
    /** Unplugs the device and plugs it in again: it starts as a device just powered on,
        in its normal firmware, or in its bootloader when no firmware version is stored. */
    void powerCycle();

    /** The device as the USB bus shows it right now. */
    UsbView usbView() const;
    /** Increments every time the device leaves the bus; open handles of an older
        generation find the device gone. */
    juce::uint64 generation() const;

    /** Claims the vendor interface for `claimant` (one open handle). As on Linux, an
        interface another handle holds is refused as busy, whichever program holds it,
        until that handle releases it or the device leaves the bus. */
    int claimInterface (int interfaceNumber, const void* claimant);
    void releaseClaim (const void* claimant);
    int getConfiguration() const;
    int setConfiguration (int configuration);

    int usbWrite (juce::uint8 endpoint, const juce::uint8* data, int length, int& transferred);
    int usbRead (juce::uint8 endpoint, juce::uint8* data, int length, int& transferred);

    /** Starts a restart into the other mode (or into normal firmware). Used by the
        USB commands and by the MIDI bootloader request. */
    void beginRestart (bool intoBootloader);

    /** Present, in its normal firmware, with its MIDI ports on. */
    bool showsMidiPorts() const;

private:
    using Clock = std::chrono::steady_clock;

    void settle() const;
    void leaveBus();
    juce::uint8 vendorEndpointOut() const;
    juce::uint8 vendorEndpointIn() const;

    std::vector<juce::uint8> handleNormalRequest (const juce::uint8* data, int length, bool forceCrcError);
    juce::uint32 handleBootloaderRequest (const juce::uint8* data, int length, bool forceCrcError);
    juce::uint32 bootloaderStep (int command, const juce::uint8* payload, int payloadLength, bool forceCrcError);
    /** Whether a transfer on this endpoint reaches the device (called under the lock). */
    int admitTransfer (juce::uint8 endpoint, juce::uint8 vendorEndpoint);
    void identifyRequest (const juce::uint8* data, int length, int& command, int& argument) const;
    void restartInto (bool intoBootloader);
    void arrive (bool intoBootloader) const;
    void spendTransferLatency() const;
    /** Tells the bus's listeners of an arrival or a departure (called under the lock). */
    void announce() const;

    std::shared_ptr<const SimClock> clock;
    mutable std::mutex lock;
    mutable DeviceState state;
    DeviceFaults faults;

    std::weak_ptr<BusEvents> events;
    mutable bool attached = true;
    const void* claimHolder = nullptr;
    juce::uint64 claimGeneration = 0;
    mutable juce::uint64 busGeneration = 1;
    mutable std::optional<Clock::time_point> returnAt;
    mutable bool returnIntoBootloader = false;

    std::optional<std::vector<juce::uint8>> pendingReply;
    // Replies in the IN endpoint ahead of the current one: late ones, and any the tool left unread.
    std::deque<std::vector<juce::uint8>> lateReplies;
    int pendingCommand = -1;
    int pendingArgument = -1;
    std::optional<bool> restartAfterReply; // true: into the bootloader
};

/** A settings page image filled with typical factory content, layout version 3. */
std::array<EepromPage, eepromPageCount> typicalEeprom (int layoutVersion = 3);
} // namespace Korvane::Sim
