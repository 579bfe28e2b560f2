/*
 * Tests UsbLink against virtual devices on a simulated USB bus, one behaviour per test. Each test
 * builds a UsbRig, attaches devices, sometimes arms fault rules on them, then drives the link
 * through open, reconnect, sendCommand, identify, readBlock and writeBlock. It checks the link's
 * return values and last result, and what the bus and device recorded: requests, EEPROM pages,
 * open handles, active inits and enumerations. Tests that loop over cases build a local rig per
 * case, so devices and armed faults never carry from one case into the next.
 */
#include "VirtualRig.h"

#include "device/UsbLink.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;
using Kind = Sim::FaultRule::Kind;
using Stage = Sim::FaultRule::Stage;

namespace
{
// Gives each test a fresh bus and backend; a test that needs a device attaches it itself.
struct UsbLinkTest : ::testing::Test
{
    UsbRig rig;
};

// Opens the link and marks it connected directly instead of going through reconnect. Returns false
// as soon as open reports a nonzero code, without marking.
bool openAndMark (UsbLink& link)
{
    if (link.open() != 0)
        return false;

    link.markConnected();
    return true;
}
} // namespace

TEST_F (UsbLinkTest, MatchesOnlyVendorInterfaceFourWithItsTwoEndpoints)
{
    // Each case is a descriptor fault, a product id and whether open should match. Three product
    // ids match, swapped endpoint order still matches, and a wrong class, a single endpoint or
    // other endpoints do not.
    const std::tuple<Sim::DescriptorFault, juce::uint16, bool> cases[] = {
        { Sim::DescriptorFault::none, 0xA1E4, true },
        { Sim::DescriptorFault::none, 0x57B0, true },
        { Sim::DescriptorFault::none, 0x57A0, true },
        { Sim::DescriptorFault::none, 0x1234, false },
        { Sim::DescriptorFault::swappedEndpoints, 0xA1E4, true },
        { Sim::DescriptorFault::wrongClass, 0xA1E4, false },
        { Sim::DescriptorFault::oneEndpoint, 0xA1E4, false },
        { Sim::DescriptorFault::otherEndpoints, 0xA1E4, false },
    };

    for (auto [descriptorFault, productId, matches] : cases)
    {
        UsbRig local;
        local.attachNormal()->update ([&] (Sim::DeviceState& s)
        {
            s.descriptorFault = descriptorFault;
            s.productId = productId;
        });
        UsbLink link (local.usb);

        // The streamed fault and product id name the failing case in the test output.
        EXPECT_EQ (link.open(), matches ? 0 : usbErrorNoDevice) << int (descriptorFault) << " " << productId;
        // A device that open rejects is not counted either, so the count follows the same match
        // rule.
        EXPECT_EQ (link.getDeviceCount(), matches ? 1 : 0);
    }
}

TEST_F (UsbLinkTest, NormalLinkDoesNotMatchADeviceInBootloaderMode)
{
    // attachBootloader only sets bootloaderMode on an otherwise normal device, so the mode alone
    // decides the mismatch.
    rig.attachBootloader();
    UsbLink link (rig.usb);
    EXPECT_EQ (link.open(), usbErrorNoDevice);
}

TEST_F (UsbLinkTest, TwoDevicesOpensTheFirstAndCountsBoth)
{
    auto first = rig.attachNormal (1);
    auto second = rig.attachNormal (16);
    UsbLink link (rig.usb);

    ASSERT_TRUE (openAndMark (link));
    // The count includes both matching devices, not only the one that was opened.
    EXPECT_EQ (link.getDeviceCount(), 2);

    int model = -1;
    juce::uint16 version = 0;
    ASSERT_TRUE (link.identify (model, version));
    // Model 1 is the first attached device; the second device has seen no transfers, so identify
    // went to the first.
    EXPECT_EQ (model, 1);
    EXPECT_EQ (second->snapshot().transferCount, 0);

    // Rescan follows the bus without touching the open handle.
    second->unplug();
    // Rescan returns 0 and updates the count to 1, and the still-open handle to the first device
    // keeps working.
    EXPECT_EQ (link.rescan(), 0);
    EXPECT_EQ (link.getDeviceCount(), 1);
    EXPECT_TRUE (link.isOpen());
    EXPECT_TRUE (link.sendCommand (0x10));
}

TEST_F (UsbLinkTest, CommandsReachTheDeviceAsLittleEndianWords)
{
    auto device = rig.attachNormal (16, 0x0285);
    UsbLink link (rig.usb);

    EXPECT_TRUE (link.sendCommand (0x10)); // opens through reconnect
    int model = 0;
    juce::uint16 version = 0;
    EXPECT_TRUE (link.identify (model, version));
    EXPECT_EQ (model, 16);
    EXPECT_EQ (version, 0x0285);

    juce::uint8 page[16] {};
    // readBlock fills the 16-byte page from the device's EEPROM.
    EXPECT_TRUE (link.readBlock (1, page));
    EXPECT_EQ (page[9], 3); // layout version, configuration byte 25

    const auto requests = device->snapshot().requests;
    // Exactly three requests, so reconnecting from closed added none of its own.
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_EQ (requests[0], bytes ({ 0x10, 0, 0, 0 }));
    EXPECT_EQ (requests[1], bytes ({ 0x20, 0, 0, 0 }));
    // Each request is four bytes: the command, then its argument little-endian; readBlock (1, ...)
    // puts page 1 in byte 1, giving {0x40, 1, 0, 0}.
    EXPECT_EQ (requests[2], bytes ({ 0x40, 1, 0, 0 }));
}

TEST_F (UsbLinkTest, IdentifyReportsUnknownModelsAsZero)
{
    rig.attachNormal (5, 0x0282);
    UsbLink link (rig.usb);
    int model = -1;
    juce::uint16 version = 0;

    // An unknown model still lets identify succeed; only the model becomes 0, and the version
    // passes through unchanged.
    EXPECT_TRUE (link.identify (model, version));
    EXPECT_EQ (model, 0);
    EXPECT_EQ (version, 0x0282);
}

TEST_F (UsbLinkTest, WriteBlockSendsDataAndCrcAndMapsTheStatusWord)
{
    // Each case is the device's reply word to 0x50, whether writeBlock succeeds, and the status
    // afterwards. 0x10 maps to 0 and 0x31 to 0x34 map to 1 to 4.
    const std::tuple<juce::uint32, bool, int> cases[] = {
        { 0x10, true, 0 }, { 0x31, true, 1 }, { 0x32, true, 2 }, { 0x33, true, 3 },
        { 0x34, true, 4 },
        // an unknown word fails and leaves the status as it was (3 here)
        { 0x35, false, 3 }, { 0x00, false, 3 },
    };

    juce::uint8 data[16];
    for (int i = 0; i < 16; ++i)
        data[i] = (juce::uint8) (i * 7);

    for (auto [word, ok, expectedStatus] : cases)
    {
        UsbRig local;
        auto device = local.attachNormal();
        // Forces the device's reply to command 0x50 to the case's word.
        device->addFault (replyWord (0x50, word));
        UsbLink link (local.usb);
        auto status = writeStatusSaveFailed; // untouched by a failure

        EXPECT_EQ (link.writeBlock (2, data, status), ok) << word;
        EXPECT_EQ ((int) status, expectedStatus) << word;

        const auto request = device->snapshot().requests.at (0);
        // 24 bytes: a 4-byte header, the 16 data bytes, then a 4-byte CRC.
        ASSERT_EQ (request.size(), 24u);
        EXPECT_EQ (std::vector<juce::uint8> (request.begin(), request.begin() + 4), bytes ({ 0x50, 2, 0, 0 }));
        EXPECT_TRUE (std::equal (data, data + 16, request.begin() + 4));
        // The CRC covers only the 16 data bytes: 0xABED945D for this data.
        EXPECT_EQ (std::vector<juce::uint8> (request.begin() + 20, request.end()),
                   bytes ({ 0x5D, 0x94, 0xED, 0xAB }));
    }
}

TEST_F (UsbLinkTest, DeviceStoresAPageWhoseCrcIsRight)
{
    auto device = rig.attachNormal();
    UsbLink link (rig.usb);
    juce::uint8 data[16] = { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6 };
    WriteStatus status {};

    ASSERT_TRUE (link.writeBlock (3, data, status));
    EXPECT_EQ (status, writeStatusWritten);
    // With no fault the device accepts the CRC, reports the page written and stores it at EEPROM
    // page 3.
    EXPECT_TRUE (std::equal (data, data + 16, device->snapshot().eeprom[3].begin()));
}

TEST_F (UsbLinkTest, ShortTransfersAndTimeoutsFailButKeepTheLinkOpen)
{
    // Short transfers map to usbErrorOther and timeouts to usbErrorTimeout at either stage. A
    // wrong reply fails identify while the last result stays 0, since the transfer itself worked.
    const std::tuple<Kind, Stage, int> cases[] = {
        { Kind::shortTransfer, Stage::request, usbErrorOther },
        { Kind::shortTransfer, Stage::reply, usbErrorOther },
        { Kind::timeout, Stage::request, usbErrorTimeout },
        { Kind::timeout, Stage::reply, usbErrorTimeout },
        { Kind::wrongReply, Stage::reply, 0 },
    };

    for (auto [kind, stage, code] : cases)
    {
        UsbRig local;
        auto device = local.attachNormal();
        UsbLink link (local.usb);
        ASSERT_TRUE (openAndMark (link));
        // Arms the fault for the first exchange of command 0x20, the identify request.
        device->addFault (fault (kind, 0x20, stage, 1));

        int model = 0;
        juce::uint16 version = 0;
        EXPECT_FALSE (link.identify (model, version)) << int (kind);
        EXPECT_EQ (link.getLastResult(), code) << int (kind);
        // None of these failures drops the connected state.
        EXPECT_TRUE (link.isConnected());
        EXPECT_TRUE (link.identify (model, version)) << "fault fires once";
    }
}

TEST_F (UsbLinkTest, AReplyThatCameAfterItsTimeOutIsNotTakenForTheNextOne)
{
    auto device = rig.attachNormal (16, 0x0285);
    UsbLink link (rig.usb);
    ASSERT_TRUE (openAndMark (link));
    device->addFault (fault (Kind::lateReply, 0x10, Stage::reply, 1));

    // The presence command times out, but its reply is still delivered later.
    EXPECT_FALSE (link.sendCommand (0x10));
    EXPECT_EQ (link.getLastResult(), usbErrorTimeout);

    // The presence check's late 4-byte answer must not be read as the identity.
    int model = 0;
    juce::uint16 version = 0;
    EXPECT_TRUE (link.identify (model, version));
    EXPECT_EQ (model, 16);
    EXPECT_EQ (version, 0x0285);
}

TEST_F (UsbLinkTest, UnpluggedMidExchangeClosesTheLinkAndReconnectReopens)
{
    auto device = rig.attachNormal();
    UsbLink link (rig.usb);
    ASSERT_TRUE (openAndMark (link));
    // The device disappears while answering the first 0x40 (readBlock) request.
    device->addFault (fault (Kind::vanish, 0x40, Stage::reply, 1));

    juce::uint8 page[16] {};
    EXPECT_FALSE (link.readBlock (0, page));
    EXPECT_EQ (link.getLastResult(), usbErrorNoDevice);
    EXPECT_FALSE (link.isConnected());
    EXPECT_FALSE (link.isOpen());
    // Reconnect cannot succeed while the device is off the bus.
    EXPECT_FALSE (link.reconnect());

    device->plugIn();
    EXPECT_TRUE (link.reconnect());
    EXPECT_TRUE (link.readBlock (0, page));
    // One open handle after reopening, so the handle of the vanished device was released.
    EXPECT_EQ (rig.usb.openHandles(), 1);
}

TEST_F (UsbLinkTest, ReconnectRevalidatesAnOpenLinkWithThePresenceCheck)
{
    auto device = rig.attachNormal();
    UsbLink link (rig.usb);
    ASSERT_TRUE (link.reconnect());
    ASSERT_TRUE (link.reconnect());
    // Two reconnects leave a single 0x10 presence check in the device's log in all.
    EXPECT_EQ (device->snapshot().requests, std::vector<std::vector<juce::uint8>> { bytes ({ 0x10, 0, 0, 0 }) });

    // A presence check answered wrongly makes the link reopen the device: a rescan,
    // then the enumeration of a fresh open.
    device->addFault (replyWord (0x10, 0x99, 1));
    const auto enumerations = rig.usb.enumerations();
    EXPECT_TRUE (link.reconnect());
    // Two enumerations: one for the rescan and one for the fresh open.
    EXPECT_EQ (rig.usb.enumerations() - enumerations, 2);
    EXPECT_TRUE (link.isConnected());
    // Still one handle, so the old handle was closed before the new one was opened.
    EXPECT_EQ (rig.usb.openHandles(), 1);

    device->addFault (replyWord (0x10, 0x99, 1));
    // The next reopen fails to claim, so reconnect reports failure.
    device->update ([] (Sim::DeviceState& s) { s.claimResult = usbErrorBusy; });
    EXPECT_FALSE (link.reconnect());
}

TEST_F (UsbLinkTest, CloseReleasesTheDevice)
{
    rig.attachNormal();
    UsbLink link (rig.usb);
    ASSERT_TRUE (link.reconnect());
    link.close();
    EXPECT_FALSE (link.isConnected());
    // Close drops both the connected state and the device handle.
    EXPECT_EQ (rig.usb.openHandles(), 0);
}

TEST_F (UsbLinkTest, AFailedClaimClosesTheHandleAndReturnsTheCode)
{
    rig.attachNormal()->update ([] (Sim::DeviceState& s) { s.claimResult = usbErrorBusy; });
    UsbLink link (rig.usb);
    // Open passes the claim's error code through unchanged.
    EXPECT_EQ (link.open(), usbErrorBusy);
    EXPECT_FALSE (link.isOpen());
    EXPECT_EQ (rig.usb.openHandles(), 0);
}

TEST_F (UsbLinkTest, AFailedInitRefusesAllWorkAndNeverExits)
{
    rig.attachNormal();
    // Set before the link is built, because the link initialises the backend in its constructor.
    rig.usb.initResult = usbErrorNoMem;
    {
        UsbLink link (rig.usb);
        EXPECT_TRUE (link.hasInitFailed());
        EXPECT_FALSE (link.reconnect());
        EXPECT_FALSE (link.sendCommand (0x10));
        juce::uint8 page[16] {};
        EXPECT_FALSE (link.readBlock (0, page));
    }
    // The failed init leaves no active init to pair with an exit, and the link never enumerated.
    EXPECT_EQ (rig.usb.activeInits(), 0);
    EXPECT_EQ (rig.usb.enumerations(), 0);
}

TEST_F (UsbLinkTest, InitAndExitArePaired)
{
    rig.attachNormal();
    {
        UsbLink a (rig.usb);
        UsbLink b (rig.usb);
        // Each link holds its own init, so two links mean two active inits.
        EXPECT_EQ (rig.usb.activeInits(), 2);
        ASSERT_TRUE (a.reconnect());
    }
    // Destroying both links ends both inits and closes the handle that a had opened.
    EXPECT_EQ (rig.usb.activeInits(), 0);
    EXPECT_EQ (rig.usb.openHandles(), 0);
}
