/*
 * Simulates one metronome on the USB bus: the descriptors it shows, its interface claims, its
 * configuration, and its leaving and rejoining the bus. All state sits behind one mutex. Each
 * public query takes it and first calls settle(), which is how a restart ends: restartInto only
 * records a return time on the SimClock, and the first call after that time brings the device back
 * through arrive(). Departures and arrivals are announced to the bus's events through a weak
 * pointer. Each departure raises busGeneration, which voids claims and queued replies from before
 * it.
 */
#include "VirtualMetronome.h"

#include "base/Crc32Words.h"

namespace Korvane::Sim
{
namespace
{
    constexpr juce::uint8 audioClass = 0x01;
    constexpr juce::uint8 vendorClass = 0xFF;

    // Only none and swappedEndpoints list the device's own two endpoints.
    UsbAltSetting vendorInterface (juce::uint8 out, juce::uint8 in, DescriptorFault fault)
    {
        switch (fault)
        {
            case DescriptorFault::wrongClass:       return { 0x0A, { out, in } };
            case DescriptorFault::oneEndpoint:      return { vendorClass, { out } };
            case DescriptorFault::swappedEndpoints: return { vendorClass, { in, out } };
            case DescriptorFault::otherEndpoints:   return { vendorClass, { 0x02, 0x82 } };
            case DescriptorFault::none:
            default:                                return { vendorClass, { out, in } };
        }
    }
} // namespace

std::array<EepromPage, eepromPageCount> typicalEeprom (int layoutVersion)
{
    // Unused bytes read 0xFF; pages 11 to 15 stay that way.
    std::array<EepromPage, eepromPageCount> pages {};

    for (auto& page : pages)
        page.fill (0xFF);

    // Configuration bytes 0-25, then the six preset tail bytes.
    const juce::uint8 config[32] = { 1, 2, 4, 4, 35, 1, 1, 0, 1, 2, 0, 1, 2, 7, 120, 0,
                                     0, 0, 0, 0, 0, 0, 0, 1, 0, (juce::uint8) layoutVersion,
                                     0x11, 0x22, 0x33, 0x44, 0x55, 0x66 };
    // The 32 bytes span two 16-byte pages, so layoutVersion, byte 25, lands at page 1 index 9.
    std::copy (config, config + 16, pages[0].begin());
    std::copy (config + 16, config + 32, pages[1].begin());

    // Pages 2 to 10 hold p*16+i: page 3 byte 5 is 53, and the largest value, 175, fits a byte.
    for (int p = 2; p <= 10; ++p)
        for (int i = 0; i < 16; ++i)
            pages[(size_t) p][(size_t) i] = (juce::uint8) (p * 16 + i);

    return pages;
}

// Without a shared clock the device keeps one of its own.
VirtualMetronome::VirtualMetronome (DeviceState initial, std::shared_ptr<const SimClock> simClock)
    : clock (simClock != nullptr ? std::move (simClock) : std::make_shared<SimClock>()),
      state (std::move (initial))
{
}

DeviceState VirtualMetronome::snapshot() const
{
    std::lock_guard<std::mutex> guard (lock);
    // Settling first means a restart whose time has passed shows as finished in the copy.
    settle();
    return state;
}

int VirtualMetronome::modelType() const
{
    std::lock_guard<std::mutex> guard (lock);
    settle();
    return state.modelType;
}

void VirtualMetronome::addFault (FaultRule rule)
{
    std::lock_guard<std::mutex> guard (lock);
    faults.add (rule);
}

void VirtualMetronome::clearFaults()
{
    std::lock_guard<std::mutex> guard (lock);
    faults.clear();
}

void VirtualMetronome::announceTo (std::weak_ptr<BusEvents> busEvents)
{
    std::lock_guard<std::mutex> guard (lock);
    events = std::move (busEvents);
}

void VirtualMetronome::announce() const
{
    if (auto bus = events.lock())
        bus->announce();
}

void VirtualMetronome::leaveBus()
{
    // Announces only a real departure, so unplugging a device that is already away adds no event.
    if (attached)
        announce();

    attached = false;
    // Handles and claims of the old generation no longer match, and replies waiting for the tool
    // are dropped.
    ++busGeneration;
    pendingReply.reset();
    lateReplies.clear();
}

void VirtualMetronome::unplug()
{
    std::lock_guard<std::mutex> guard (lock);
    leaveBus();
    // Clearing the return time keeps a restart under way from bringing the device back.
    returnAt.reset();
}

void VirtualMetronome::plugIn()
{
    std::lock_guard<std::mutex> guard (lock);
    // Cancels any pending return. Unlike arrive(), it keeps the current mode and configuration.
    returnAt.reset();

    if (! attached)
        announce();

    attached = true;
}

void VirtualMetronome::finishRestartNow()
{
    std::lock_guard<std::mutex> guard (lock);

    // Only moves the return time to now. The arrival happens in the next call that settles, such
    // as snapshot().
    if (returnAt.has_value())
        returnAt = clock->now();
}

void VirtualMetronome::powerCycle()
{
    std::lock_guard<std::mutex> guard (lock);
    leaveBus();
    returnAt.reset();
    // The page buffer is lost with the power; flash, EEPROM and the version word remain.
    state.pageBuffer = {};
    // arrive(false) starts normal firmware unless versionWord is 0xFFFF.
    arrive (false);
}

void VirtualMetronome::beginRestart (bool intoBootloader)
{
    std::lock_guard<std::mutex> guard (lock);
    restartInto (intoBootloader);
}

void VirtualMetronome::restartInto (bool intoBootloader)
{
    leaveBus();
    returnIntoBootloader = intoBootloader;

    // With a 1500 ms delay it returns once the SimClock passes now plus 1.5 s. With
    // comesBackAfterRestart false, it stays away until plugged in or power-cycled.
    if (state.comesBackAfterRestart)
        returnAt = clock->now() + std::chrono::milliseconds (state.restartDelayMs);
    else
        returnAt.reset();
}

void VirtualMetronome::settle() const
{
    // Nothing to do while attached, with no return pending, or before the return time.
    if (attached || ! returnAt.has_value() || clock->now() < *returnAt)
        return;

    returnAt.reset();
    arrive (returnIntoBootloader);
}

// Back on the bus. Its bootloader starts the normal firmware only when a firmware
// version is stored, so a device whose update was cut short stays in its bootloader.
void VirtualMetronome::arrive (bool intoBootloader) const
{
    // const because settle() runs from const queries; every field it changes is mutable.
    attached = true;
    announce();
    state.activeConfiguration = 1;
    state.bootloaderMode = intoBootloader || state.versionWord == 0xFFFF;

    if (state.bootloaderMode)
        return;

    // In normal firmware: it runs whatever version the bootloader holds.
    state.firmwareVersion = state.versionAfterRestart.value_or (state.versionWord);

    if (state.modelAfterRestart.has_value())
        state.modelType = *state.modelAfterRestart;
}

bool VirtualMetronome::showsMidiPorts() const
{
    std::lock_guard<std::mutex> guard (lock);
    settle();
    return attached && ! state.bootloaderMode && state.midiPorts;
}

juce::uint64 VirtualMetronome::generation() const
{
    std::lock_guard<std::mutex> guard (lock);
    settle();
    // Returns 0 while away; generations start at 1, so no handle matches an absent device.
    return attached ? busGeneration : 0;
}

// The bootloader uses endpoints 0x01 and 0x81, normal firmware 0x03 and 0x83.
juce::uint8 VirtualMetronome::vendorEndpointOut() const { return state.bootloaderMode ? 0x01 : 0x03; }
juce::uint8 VirtualMetronome::vendorEndpointIn() const { return state.bootloaderMode ? 0x81 : 0x83; }

VirtualMetronome::UsbView VirtualMetronome::usbView() const
{
    std::lock_guard<std::mutex> guard (lock);
    settle();

    UsbView view;
    view.present = attached;
    view.productId = state.productId;
    view.openResult = state.openResult;
    const auto vendor = vendorInterface (vendorEndpointOut(), vendorEndpointIn(), state.descriptorFault);

    if (state.bootloaderMode)
    {
        // In the bootloader the vendor interface is the only one, number 0, as claimInterface
        // expects.
        view.config.interfaces = { { vendor } };
        return view;
    }

    // A composite device: audio control, audio streaming, MIDI streaming, another
    // audio interface, then the vendor interface 4.
    const UsbAltSetting audio { audioClass, { 0x84 } };
    // Interfaces 0 to 3 are audio-class, so the vendor interface comes next as number 4.
    view.config.interfaces = { { audio }, { audio }, { audio }, { audio } };

    if (state.normalVendorInterface)
        view.config.interfaces.push_back ({ vendor });

    return view;
}

int VirtualMetronome::claimInterface (int interfaceNumber, const void* claimant)
{
    std::lock_guard<std::mutex> guard (lock);
    settle();

    if (! attached)
        return usbErrorNoDevice;

    const int vendorInterfaceNumber = state.bootloaderMode ? 0 : 4;

    if (interfaceNumber != vendorInterfaceNumber)
        return usbErrorNotFound;

    // Busy only while another claimant holds it in the current generation. The same claimant may
    // claim again, and a claim from before the device left the bus is ignored.
    if (claimHolder != nullptr && claimHolder != claimant && claimGeneration == busGeneration)
        return usbErrorBusy;

    // A failing claimResult is returned without recording a holder.
    if (state.claimResult == usbSuccess)
    {
        claimHolder = claimant;
        claimGeneration = busGeneration;
    }

    return state.claimResult;
}

void VirtualMetronome::releaseClaim (const void* claimant)
{
    std::lock_guard<std::mutex> guard (lock);

    // Only the holder's release clears the claim; a release by anyone else changes nothing.
    if (claimHolder == claimant)
        claimHolder = nullptr;
}

int VirtualMetronome::getConfiguration() const
{
    std::lock_guard<std::mutex> guard (lock);
    settle();
    return state.activeConfiguration;
}

int VirtualMetronome::setConfiguration (int configuration)
{
    std::lock_guard<std::mutex> guard (lock);
    settle();

    if (! attached)
        return usbErrorNoDevice;

    // Configuration 1 is the only one.
    if (configuration != 1)
        return usbErrorNotFound;

    // A failing result leaves the active configuration as it was.
    if (state.setConfigurationResult == usbSuccess)
        state.activeConfiguration = configuration;

    return state.setConfigurationResult;
}
} // namespace Korvane::Sim
