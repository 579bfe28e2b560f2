/*
 * Runs BootloaderLink against a virtual USB rig whose simulated bootloader records every request
 * and can be given faults. The tests check the exact bytes of each request frame, how reply words
 * are checked, how transfer and setup failures map to LinkResult values, and the error texts built
 * from the last command, reply and USB error. The fixture attaches one bootloader and builds a
 * link on the same rig. Most tests call connect first because each exchange needs an open link,
 * and lastRequest reads the newest frame the device recorded.
 */
#include "VirtualRig.h"

#include "device/BootloaderLink.h"
#include "base/Crc32Words.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;
using Kind = Sim::FaultRule::Kind;
using Stage = Sim::FaultRule::Stage;

namespace
{
struct BootloaderLinkTest : ::testing::Test
{
    UsbRig rig;
    // The two arguments are what the device answers later: the query for 0x10 returns 16 and the
    // query for 0x11 returns 0x0285.
    std::shared_ptr<Sim::VirtualMetronome> device = rig.attachBootloader (16, 0x0285);
    BootloaderLink link { rig.usb };

    // A failed ASSERT inside a void helper returns only from the helper, so the calling test goes
    // on running after a failed reconnect.
    void connect() { ASSERT_EQ (link.reconnect(), LinkResult::Ok); }
    std::vector<juce::uint8> lastRequest() const { return device->snapshot().requests.back(); }
};
} // namespace

TEST_F (BootloaderLinkTest, QueriesAreFramedAndCheckedAgainstTheirComplement)
{
    connect();
    juce::uint16 value = 0;

    EXPECT_EQ (link.queryValue (0x10, value), LinkResult::Ok);
    EXPECT_EQ (value, 16);
    // A request header is 0xA5, the command, 0x5A, then the command XOR 0xFF, so command 0x10
    // gives 0xEF.
    EXPECT_EQ (lastRequest(), bytes ({ 0xA5, 0x10, 0x5A, 0xEF }));

    EXPECT_EQ (link.queryValue (0x11, value), LinkResult::Ok);
    EXPECT_EQ (value, 0x0285);

    // The reply word holds the value in its low 16 bits and the complement of that value in its
    // high 16 bits. 0xFFEE0011 passes because 0xFFEE is ~0x0011. 0x00000010 and 0xFFEF0011 fail.
    // On failure value keeps its earlier 0x0285, and getLastReply still holds the raw word.
    const std::tuple<juce::uint32, LinkResult, juce::uint16> replies[] = {
        { 0xFFEE0011, LinkResult::Ok, 0x11 },
        { 0x00000010, LinkResult::BadReply, 0x0285 },
        { 0xFFEF0011, LinkResult::BadReply, 0x0285 },
    };

    for (auto [word, result, expected] : replies)
    {
        device->addFault (replyWord (0x11, word, 0));
        value = 0x0285;
        EXPECT_EQ (link.queryValue (0x11, value), result) << word;
        EXPECT_EQ (value, expected) << word;
        EXPECT_EQ (link.getLastReply(), word);
        // Faults are cleared after each row so a row's reply does not leak into the next one.
        device->clearFaults();
    }
}

TEST_F (BootloaderLinkTest, ValuesTravelWithTheirComplement)
{
    connect();
    juce::uint32 reply = 1;

    EXPECT_EQ (link.exchangeValue (0x27, 0x0286, reply), LinkResult::Ok);
    EXPECT_EQ (reply, 0xC0u);
    // After the header come the value in little-endian order, 86 02 00 00 for 0x0286, and then its
    // bitwise complement, 79 FD FF FF: 12 bytes in all.
    EXPECT_EQ (lastRequest(), bytes ({ 0xA5, 0x27, 0x5A, 0xD8, 0x86, 0x02, 0, 0, 0x79, 0xFD, 0xFF, 0xFF }));
    EXPECT_EQ (device->snapshot().versionWord, 0x0286);

    const juce::uint32 iv[4] = { 0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C };
    EXPECT_EQ (link.exchangeInitVector (iv, reply), LinkResult::Ok);
    const auto request = lastRequest();
    // 36 bytes are the 4 header bytes, the four words and then their four complements. The
    // complements start at byte 20, which puts ~iv[3] at byte 32.
    ASSERT_EQ (request.size(), 36u);
    EXPECT_EQ (std::vector<juce::uint8> (request.begin(), request.begin() + 4), bytes ({ 0xA5, 0x38, 0x5A, 0xC7 }));
    EXPECT_EQ (readLE32 (request.data() + 4), iv[0]);
    EXPECT_EQ (readLE32 (request.data() + 20), ~iv[0]);
    EXPECT_EQ (readLE32 (request.data() + 32), ~iv[3]);
    EXPECT_EQ (device->snapshot().initVector[3], iv[3]);
}

TEST_F (BootloaderLinkTest, APageTravelsInEighteenChunksAndPassesTheDeviceCrcCheck)
{
    connect();
    std::array<juce::uint32, 256> page {};

    // Word i is i times 0x01010101, so word 255 is 0xFFFFFFFF, and the last frame below carries
    // exactly that.
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = (juce::uint32) (i * 0x01010101u);

    juce::uint32 reply = 0;

    // 17 chunks of 15 words, commands 0x70 upward, cover words 0 to 254. Each frame is 4 + 60 = 64
    // bytes, and each of these chunks is answered with 0xC1.
    for (int k = 0; k < 17; ++k)
    {
        ASSERT_EQ (link.exchangeChunk (0x70 + k, page.data() + 15 * k, reply), LinkResult::Ok);
        EXPECT_EQ (reply, 0xC1u);
        EXPECT_EQ (lastRequest().size(), 64u);
    }

    // The leftover word 255 goes alone under 0x81, which the device answers with 0xC0 instead of
    // 0xC1.
    ASSERT_EQ (link.exchangeChunk (0x81, page.data() + 255, reply), LinkResult::Ok);
    EXPECT_EQ (reply, 0xC0u);
    EXPECT_EQ (lastRequest(), bytes ({ 0xA5, 0x81, 0x5A, 0x7E, 0xFF, 0xFF, 0xFF, 0xFF }));

    // The device checks the CRC it is sent against the page it received. crc32Words over the same
    // 256 words gives 0xC7, and a wrong value such as 12345 gives 0xD7.
    EXPECT_EQ (link.exchangeValue (0x30, crc32Words (page.data(), 256), reply), LinkResult::Ok);
    EXPECT_EQ (reply, 0xC7u);
    EXPECT_EQ (link.exchangeValue (0x30, 12345, reply), LinkResult::Ok);
    EXPECT_EQ (reply, 0xD7u);
}

TEST_F (BootloaderLinkTest, TransferFailuresMapToLinkResults)
{
    // Each row gives the fault kind, the transfer it hits, the expected result and whether the
    // link stays open afterwards.
    const std::tuple<Kind, Stage, LinkResult, bool> cases[] = {
        { Kind::timeout, Stage::request, LinkResult::Timeout, true },
        { Kind::timeout, Stage::reply, LinkResult::Timeout, true },
        { Kind::shortTransfer, Stage::request, LinkResult::Failed, true },
        { Kind::shortTransfer, Stage::reply, LinkResult::Failed, true },
        { Kind::vanish, Stage::request, LinkResult::NotConnected, false },
        { Kind::vanish, Stage::reply, LinkResult::NotConnected, false },
    };

    for (auto [kind, stage, expected, staysConnected] : cases)
    {
        // A fresh rig for each row keeps a vanished device from staying unplugged for the rows
        // after it.
        UsbRig local;
        auto dev = local.attachBootloader();
        BootloaderLink l (local.usb);
        ASSERT_EQ (l.reconnect(), LinkResult::Ok);
        dev->addFault (fault (kind, 0x21, stage, 1));
        juce::uint32 reply = 7;

        EXPECT_EQ (l.exchangeCommand (0x21, reply), expected) << int (kind) << int (stage);
        // On every failure reply is reset to 0 and the command is still recorded.
        EXPECT_EQ (reply, 0u);
        EXPECT_EQ (l.getLastCommand(), 0x21);
        EXPECT_EQ (l.isConnected(), staysConnected);
        EXPECT_EQ (l.isOpen(), staysConnected);
    }
}

TEST_F (BootloaderLinkTest, AReplyThatCameAfterItsTimeOutIsNotTakenForTheNextOne)
{
    connect();
    device->addFault (fault (Kind::lateReply, 0x10, Stage::reply, 1));
    juce::uint16 value = 0;

    EXPECT_EQ (link.queryValue (0x10, value), LinkResult::Timeout);
    // The count is taken after the timed-out query, so the check at the end covers only the two
    // calls that follow.
    const auto requestsBefore = device->snapshot().requests.size();

    // The model's answer (16, with its complement) waits in the endpoint; the version
    // query must not read it, nor any request after it be one behind.
    EXPECT_EQ (link.queryValue (0x11, value), LinkResult::Ok);
    EXPECT_EQ (value, 0x0285);
    juce::uint32 reply = 0;
    EXPECT_EQ (link.exchangeCommand (0x21, reply), LinkResult::Ok);
    EXPECT_EQ (reply, 0xC0u);
    EXPECT_EQ (device->snapshot().requests.size(), requestsBefore + 2) << "draining sends nothing";
}

TEST_F (BootloaderLinkTest, UnpluggedDeviceIsReopenedByTheNextReconnect)
{
    connect();
    device->addFault (fault (Kind::vanish, 0x11, Stage::reply, 1));
    juce::uint16 value = 0;

    // Once the device has vanished, each later query and reconnect reports NotConnected until the
    // device is plugged in again.
    EXPECT_EQ (link.queryValue (0x11, value), LinkResult::NotConnected);
    EXPECT_EQ (link.queryValue (0x11, value), LinkResult::NotConnected);
    EXPECT_EQ (link.reconnect(), LinkResult::NotConnected);

    device->plugIn();
    EXPECT_EQ (link.reconnect(), LinkResult::Ok);
    EXPECT_EQ (link.queryValue (0x11, value), LinkResult::Ok);
}

TEST_F (BootloaderLinkTest, ConfigurationOneIsSelectedBeforeClaimingAndOnlyWhenNotActive)
{
    // Linux refuses a configuration change while an interface is claimed; so does the
    // virtual backend, and an unconfigured device must still open.
    device->update ([] (Sim::DeviceState& s) { s.activeConfiguration = 0; });
    ASSERT_EQ (link.reconnect(), LinkResult::Ok);
    // The link selected configuration 1 because the device had none active.
    EXPECT_EQ (device->snapshot().activeConfiguration, 1);
    juce::uint16 value = 0;
    EXPECT_EQ (link.queryValue (0x11, value), LinkResult::Ok);
    link.close();

    // Already configured: no selection at all, so a failing one cannot hurt.
    device->update ([] (Sim::DeviceState& s) { s.setConfigurationResult = usbErrorIo; });
    // The injected error would only matter if a configuration were selected; reconnect still
    // succeeds, so none was.
    EXPECT_EQ (link.reconnect(), LinkResult::Ok);
}

TEST_F (BootloaderLinkTest, VirtualBackendRefusesAConfigurationChangeWhileClaimed)
{
    std::vector<UsbDevice*> devices;
    ASSERT_EQ (rig.usb.getDeviceList (devices), 1);
    UsbHandle* handle = nullptr;
    ASSERT_EQ (rig.usb.open (devices[0], handle), usbSuccess);
    ASSERT_EQ (rig.usb.claimInterface (handle, 0), usbSuccess);
    // The rig returns busy while interface 0 is claimed and succeeds once it is released.
    EXPECT_EQ (rig.usb.setConfiguration (handle, 1), usbErrorBusy);
    rig.usb.releaseInterface (handle, 0);
    EXPECT_EQ (rig.usb.setConfiguration (handle, 1), usbSuccess);
    rig.usb.close (handle);
    rig.usb.freeDeviceList (devices);
}

TEST_F (BootloaderLinkTest, SetConfigurationFailureClosesTheHandle)
{
    device->update ([] (Sim::DeviceState& s)
    {
        s.activeConfiguration = 0;
        s.setConfigurationResult = usbErrorBusy;
    });
    // open passes the raw USB code through. reconnect maps it to Failed, and openHandles being 0
    // shows the handle was closed.
    EXPECT_EQ (link.open(), usbErrorBusy);
    EXPECT_FALSE (link.isOpen());
    EXPECT_EQ (link.reconnect(), LinkResult::Failed);
    EXPECT_EQ (rig.usb.openHandles(), 0);
}

TEST_F (BootloaderLinkTest, ErrorTextsCarryTheSupportInformation)
{
    // Before any exchange nothing has been recorded, so the support info is empty.
    EXPECT_EQ (errorTextFor (LinkResult::Failed, link), "An internal error happened (support info: )");

    connect();
    juce::uint32 reply = 0;
    // An exchange that gets a reply word (0xEE here) still returns Ok. The caller judges the word,
    // and errorTextFor with Ok gives the unexpected-response text with C and R in lowercase hex.
    device->addFault (replyWord (0x21, 0xEE));
    ASSERT_EQ (link.exchangeCommand (0x21, reply), LinkResult::Ok);
    EXPECT_EQ (errorTextFor (LinkResult::Ok, link),
               "Unexpected response from the device (support info:  C=0x21 R=0xee)");
    EXPECT_EQ (errorTextFor (LinkResult::BadReply, link),
               "An internal error happened (support info:  C=0x21 R=0xee)");

    // A request that never got out has no reply: the older one is not shown beside it.
    device->addFault (fault (Kind::timeout, 0x30, Stage::request, 1));
    // A timeout while sending leaves no reply, so only the USB error text and the command appear.
    ASSERT_EQ (link.exchangeValue (0x30, 5, reply), LinkResult::Timeout);
    EXPECT_EQ (errorTextFor (LinkResult::Timeout, link),
               "Timed out while communicating with device, please check your USB connection"
               " (support info:  E=Operation timed out C=0x30)");

    // A timeout while waiting for the reply also shows no R part.
    device->addFault (fault (Kind::timeout, 0x37, Stage::reply, 1));
    ASSERT_EQ (link.exchangeValue (0x37, 5, reply), LinkResult::Timeout);
    EXPECT_EQ (errorTextFor (LinkResult::Timeout, link),
               "Timed out while communicating with device, please check your USB connection"
               " (support info:  E=Operation timed out C=0x37)");

    device->addFault (fault (Kind::shortTransfer, 0x20, Stage::reply, 1));
    // A short transfer maps to Failed and to the generic USB error text.
    ASSERT_EQ (link.exchangeValue (0x20, 5, reply), LinkResult::Failed);
    EXPECT_EQ (errorTextFor (LinkResult::Failed, link), "An internal error happened (support info:  E=Other error C=0x20)");

    // A disconnection gives its own text with no support info.
    EXPECT_EQ (errorTextFor (LinkResult::NotConnected, link),
               "The device disconnected during communication, please check your USB connection");
}

TEST_F (BootloaderLinkTest, LibusbTextsNameEachErrorCode)
{
    // usbErrorText turns each negative libusb code into its fixed description.
    const std::pair<int, const char*> codes[] = {
        { -1, "Input/Output Error" }, { -4, "No such device (it may have been disconnected)" },
        { -7, "Operation timed out" }, { -12, "Operation not supported or unimplemented on this platform" },
    };

    for (auto [code, text] : codes)
        EXPECT_EQ (usbErrorText (code), text);
}

TEST (BootloaderLinkInit, FailedInitGivesFailedAndStillRecordsTheCommand)
{
    UsbRig rig;
    rig.attachBootloader();
    // With USB init failing, the link never opens. exchangeCommand still records 0x01, which is
    // shown unpadded as C=0x1.
    rig.usb.initResult = usbErrorOther;
    BootloaderLink link (rig.usb);
    juce::uint32 reply = 0;

    EXPECT_EQ (link.reconnect(), LinkResult::Failed);
    EXPECT_EQ (link.exchangeCommand (0x01, reply), LinkResult::Failed);
    EXPECT_EQ (link.getLastCommand(), 0x01);
    EXPECT_EQ (errorTextFor (LinkResult::Failed, link), "An internal error happened (support info:  E=Other error C=0x1)");
}
