/*
 * Runs detection against simulated devices and checks the result. For each row of a table, a fresh
 * PlatformRig gets its devices attached, a DeviceSession is built over the rig's USB, its MIDI and
 * a UsbLink, and detect() is called. The returned info is compared field by field, and the test
 * then checks that no link is left connected or open and that the rig holds no USB handles.
 * Further tests call probeBootloader or probeUsb directly to check the lastError text after a
 * single fault. expectRefusalExplained drives a PanelRig through its status label for a device the
 * system refuses to open or claim, then lifts the refusal and refreshes.
 */
#include "PanelRig.h"

#include "device/DeviceSession.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
// The defaults describe "nothing found": model 0, "Invalid firmware" and every flag false. The
// table's aggregate initialisers fill the fields in order, so { 16, "5.5", true } sets modelType,
// version and inBootloader and leaves the rest at their defaults.
struct Expected
{
    int modelType = 0;
    const char* version = "Invalid firmware";
    bool inBootloader = false;
    bool oldBootloader = false;
    bool multipleDevices = false;
    bool connectionError = false;
    // An empty string means the row does not check session.lastError().
    const char* lastError = "";
};

// One table row: its name is appended to every failed expectation, and attach builds the rig's
// devices before the session is created.
struct Setup
{
    const char* name;
    std::function<void (PlatformRig&)> attach;
    Expected expected;
};

// A device whose vendor interface the tool cannot use: reachable through MIDI only.
void attachMidiOnly (PlatformRig& rig, bool oldBootloader)
{
    // The table expects model 1 and "5.3" for rows built this way, while attachNormal (1, 0x0282)
    // rows expect "5.2".
    rig.attachNormal (1, 0x0283)->update ([oldBootloader] (Sim::DeviceState& s)
    {
        s.descriptorFault = Sim::DescriptorFault::wrongClass;
        s.oldBootloader = oldBootloader;
    });
}

// Where several devices are found, the expected model and version are those of the first one
// attached, with multipleDevices set. "bootloader reporting model 5" finds nothing, because
// probeBootloader rejects that model (see the UnknownModel test below).
const Setup setups[] = {
    { "nothing", [] (PlatformRig&) {}, { 0, "Invalid firmware", false, false, false, false, "No device found" } },
    { "normal", [] (PlatformRig& r) { r.attachNormal (1, 0x0282); }, { 1, "5.2" } },
    { "bootloader", [] (PlatformRig& r) { r.attachBootloader (16, 0x0285); }, { 16, "5.5", true } },
    { "midi only", [] (PlatformRig& r) { attachMidiOnly (r, false); }, { 1, "5.3" } },
    { "midi only, old bootloader", [] (PlatformRig& r) { attachMidiOnly (r, true); }, { 1, "5.3", false, true } },
    { "two normal", [] (PlatformRig& r) { r.attachNormal (1); r.attachNormal (16); }, { 1, "5.2", false, false, true } },
    { "bootloader and normal", [] (PlatformRig& r) { r.attachBootloader (16, 0x0285); r.attachNormal (16); },
      { 16, "5.5", true, false, true } },
    { "normal and another seen only on MIDI", [] (PlatformRig& r) { r.attachNormal (1); attachMidiOnly (r, false); },
      { 1, "5.2", false, false, true } },
    { "two seen only on MIDI", [] (PlatformRig& r) { attachMidiOnly (r, false); attachMidiOnly (r, false); },
      { 1, "5.3", false, false, true } },
    { "bootloader reporting model 5", [] (PlatformRig& r) { r.attachBootloader (5, 0x0285); },
      { 0, "Invalid firmware", false, false, false, false, "No device found" } },
    { "silent midi ports", [] (PlatformRig& r)
      {
          attachMidiOnly (r, false);
          // front() is the device attachMidiOnly has just added, the only one on the bus. With its
          // MIDI silent, the row ends in a connection error rather than "No device found".
          r.bus.all().front()->update ([] (Sim::DeviceState& s) { s.midiSilent = true; });
      },
      { 0, "Invalid firmware", false, false, false, true, "Failed to communicate with the device via USB-MIDI" } },
};
} // namespace

TEST (Detection, FindsWhatIsAttachedAndLeavesTheUsbLinksClosed)
{
    // Sets up JUCE's GUI and message-manager subsystems for the length of the test.
    juce::ScopedJuceInitialiser_GUI gui;

    for (const auto& setup : setups)
    {
        // A new rig for each row, so devices from one setup never carry into the next.
        PlatformRig rig;
        setup.attach (rig);
        UsbLink normal (rig.usb);
        DeviceSession session (rig.usb, rig.midi, normal);

        const auto info = session.detect();
        const auto& e = setup.expected;

        EXPECT_EQ (info.modelType, e.modelType) << setup.name;
        EXPECT_EQ (info.firmwareVersion.text, e.version) << setup.name;
        EXPECT_EQ (info.inBootloader, e.inBootloader) << setup.name;
        EXPECT_EQ (info.oldBootloader, e.oldBootloader) << setup.name;
        EXPECT_EQ (info.multipleDevices, e.multipleDevices) << setup.name;
        EXPECT_EQ (info.connectionError, e.connectionError) << setup.name;

        // Tests the first character, so an empty lastError skips the check.
        if (*e.lastError != 0)
        {
            EXPECT_EQ (session.lastError(), e.lastError) << setup.name;
        }

        // Whatever path detection took, it must leave both links closed; the handle count on the
        // rig checks the same thing at the USB level.
        EXPECT_FALSE (session.bootloader().isConnected() || session.bootloader().isOpen()) << setup.name;
        EXPECT_FALSE (session.normal().isConnected() || session.normal().isOpen()) << setup.name;
        EXPECT_EQ (rig.usb.openHandles(), 0) << setup.name;
    }
}

// A bootloader that reports model 5 makes the bootloader probe fail with the unknown-device text
// and leaves the session's model at 0.
TEST (Detection, UnknownModelFromTheBootloaderFailsThatProbe)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PlatformRig rig;
    rig.attachBootloader (5, 0x0285);
    UsbLink normal (rig.usb);
    DeviceSession session (rig.usb, rig.midi, normal);

    EXPECT_FALSE (session.probeBootloader());
    EXPECT_EQ (session.lastError(), "Unknown device connected, please contact support");
    EXPECT_EQ (session.modelType(), 0);
}

TEST (Detection, BootloaderQueryFailureReportsTheLinkError)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PlatformRig rig;
    // The time-out is injected on command 0x11, which is why the expected text ends in C=0x11.
    rig.attachBootloader (16, 0x0285)->addFault (fault (Sim::FaultRule::Kind::timeout, 0x11));
    UsbLink normal (rig.usb);
    DeviceSession session (rig.usb, rig.midi, normal);

    // The later probes find nothing and overwrite the message: not a connection error.
    const auto info = session.detect();
    EXPECT_FALSE (info.connectionError);
    EXPECT_EQ (info.modelType, 0);
    EXPECT_EQ (session.lastError(), "No device found");

    // Run on its own, the bootloader probe keeps the link's time-out message, with the error (E=)
    // and the command (C=) it names.
    EXPECT_FALSE (session.probeBootloader());
    EXPECT_EQ (session.lastError(), "Timed out while communicating with device, please check your USB "
                                      "connection (support info:  E=Operation timed out C=0x11)");
}

TEST (Detection, NormalModeIdentifyFailureIsAConnectionError)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PlatformRig rig;
    // With the injected fault, probeUsb fails with the generic USB failure text rather than a
    // time-out or unexpected-response message.
    rig.attachNormal()->addFault (replyWord (0x20, 0x99));
    UsbLink normal (rig.usb);
    DeviceSession session (rig.usb, rig.midi, normal);

    EXPECT_FALSE (session.probeUsb());
    EXPECT_EQ (session.lastError(),
               "Failed to communicate with the device via USB, please try again and contact support");
}

namespace
{
// One device that the system refuses: a bootloader or a normal device, refused either on open or
// on claim.
struct Refusal
{
    bool bootloader;
    bool onClaim;          // the system refuses the claim of the interface, not the open
    const char* probeText; // what the probe that met the refusal says
    const char* connected; // the status once the device may be opened
};

// The refusal outlasts the later probes' "No device found", and the status line tells
// how to open the device; once the system lets it be opened, it is found as usual.
void expectRefusalExplained (int refusal, const juce::String& hint, const std::vector<Refusal>& cases)
{
    // Each case gets a new PanelRig, so a refusal set in one case never reaches the next.
    for (const auto& c : cases)
    {
        PanelRig rig;
        auto device = c.bootloader ? rig.attachBootloader (16, 0x0285) : rig.attachNormal();
        device->update ([&] (Sim::DeviceState& s)
        {
            (c.onClaim ? s.claimResult : s.openResult) = refusal;
            // With no MIDI ports the device cannot be found through MIDI, so the USB refusal
            // decides what the status line says.
            s.midiPorts = false;
        });
        rig.start();

        // The expected status is the fixed prefix, then the probe's own text, then the platform
        // hint, then the retry advice.
        EXPECT_EQ (rig.text ("statusLabel"), "Error while connecting to the device: " + juce::String (c.probeText) + hint
                                                 + "\nPlease try again. If this persists, try restarting this application.")
            << c.probeText;
        // The status line is too small for all of it; hovering shows the whole text.
        EXPECT_EQ (dynamic_cast<juce::Label&> (rig.find ("statusLabel")).getTooltip(), rig.text ("statusLabel"));
        EXPECT_EQ (rig.usb.openHandles(), 0) << c.probeText;

        // Setting both fields to success lifts whichever refusal the case set.
        device->update ([] (Sim::DeviceState& s) { s.openResult = s.claimResult = usbSuccess; });
        // Refresh runs detection again; the device must now show as connected.
        rig.click ("refreshButton");
        EXPECT_EQ (rig.text ("statusLabel"), c.connected) << c.probeText;
    }
}
} // namespace

#if JUCE_WINDOWS
// Windows lets libusb reach the device only through the WinUSB driver: bound to none,
// the device cannot be opened, and a composite device's vendor interface cannot be
// claimed; libusb says "not supported".
TEST (Detection, DeviceWithoutWinUsbTellsHowToBindIt)
{
    // When the bootloader's open is refused, the probe reports libusb's error. When a normal
    // device is refused, whether on open or on claim, the probe says "No device found", but the
    // hint is still appended.
    expectRefusalExplained (
        usbErrorNotSupported,
        ". Windows did not let this program reach the device because the WinUSB driver is not bound to it: bind WinUSB "
        "to the device (the README's \"On Windows\" section shows how), then plug the device in again.",
        {
            { true, false,
              "An internal error happened (support info:  E=Operation not supported or unimplemented on this platform)",
              "Pendel II connected. Firmware version 5.5\n(connected in bootloader mode)" },
            { false, false, "No device found", "Cadenzor connected. Firmware version 5.2" }, // MIDI ports off
            { false, true, "No device found", "Cadenzor connected. Firmware version 5.2" },
        });
}
#else
// Without its udev rule the device's node is root's and libusb refuses to open it.
TEST (Detection, AccessDeniedTellsWhereTheRuleComesFrom)
{
    // On this platform only the open is refused: a bootloader case with libusb's access-denied
    // text, and a normal one.
    expectRefusalExplained (
        usbErrorAccess,
        ". The system denied access to the device because its access rule is missing: install the korvane-config-tool "
        "package, which puts the rule in /usr/lib/udev/rules.d/70-korvane-config-tool.rules, then plug the device in "
        "again.",
        {
            { true, false, "An internal error happened (support info:  E=Access denied (insufficient permissions))",
              "Pendel II connected. Firmware version 5.5\n(connected in bootloader mode)" },
            { false, false, "No device found", "Cadenzor connected. Firmware version 5.2" }, // MIDI ports off
        });
}
#endif
