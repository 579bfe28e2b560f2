// The engine on its own: a whole firmware update and a click upload run through the
// direct runner in a process with no display that never starts JUCE's GUI layer (no
// message manager, no desktop), as on a server or over SSH.
#include "FirmwareServiceStub.h"
#include "PackageBuilder.h"
#include "VirtualMidiBackend.h"
#include "VirtualRig.h"
#include "VirtualTimeWaiter.h"

#include "base/Crc32Words.h"
#include "jobs/ClickJobs.h"
#include "jobs/DirectJobRunner.h"
#include "jobs/FirmwareUpdateJob.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
struct Recorder final : ProgressSink
{
    void progress (double value) override { values.push_back (value); }
    void status (const juce::String& text) override { texts.add (text); }
    std::vector<double> values;
    juce::StringArray texts;
};
} // namespace

TEST (HeadlessJobs, AnUpdateAndAClickUploadRunWithoutADisplayOrAMessageLoop)
{
    ASSERT_EQ (std::getenv ("DISPLAY"), nullptr) << "run without a display";

    UsbRig rig;
    rig.bus.getClock().useVirtualTime();
    Sim::VirtualMidiBackend midi { rig.bus };
    Sim::FirmwareServiceStub service;
    Sim::VirtualTimeWaiter waiter { rig.bus.getClock() };
    auto device = rig.attachNormal (1, 0x0282);

    Sim::PackageBuilder package;
    package.modelType = 1;
    package.version = 0x0283;
    package.addPages ({ 4, 5 | 0x80000000u, 6 });
    service.publish (1, "5.3", package.build());

    const Environment env { rig.usb, midi, service.baseUrl(), thisTool(), &waiter };
    UsbLink normal (rig.usb);
    DeviceSession session (rig.usb, midi, normal);
    Recorder recorder;
    DirectJobRunner runner (recorder, &waiter);

    ASSERT_EQ (session.detect().modelType, 1);
    FirmwareUpdateJob update (session, env, "5.3");
    const auto updated = runner.run (update);
    ASSERT_TRUE (updated.success) << updated.message;

    auto state = device->snapshot();
    EXPECT_FALSE (state.bootloaderMode);
    EXPECT_EQ (state.versionWord, 0x0283);
    for (const auto& page : package.pages)
        EXPECT_EQ (state.flash.at ((int) (page.pageWord & 0x7FFFFFFFu)).words, page.data) << page.pageWord;

    // A click into U.2: pages 104 to 111, each as the image holds it.
    ClickImage image;
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (juce::uint8) (i * 7 + 3);

    ASSERT_EQ (session.detect().firmwareVersion.text, "5.3");
    ClickUploadJob upload (session, 2, image);
    const auto uploaded = runner.run (upload);
    ASSERT_TRUE (uploaded.success) << uploaded.message;

    state = device->snapshot();
    for (int i = 0; i < 8; ++i)
    {
        const auto& words = state.flash.at (104 + i).words;
        for (size_t w = 0; w < words.size(); ++w)
            ASSERT_EQ (words[w], readLE32 (image.data() + 1024 * i + 4 * (int) w)) << "page " << 104 + i;
    }

    EXPECT_EQ (rig.usb.openHandles(), 0);
    EXPECT_EQ (recorder.texts[0], "Connecting to download service...");
    EXPECT_EQ (recorder.texts.strings.getLast(), "Uploading custom click to device...");
    // JUCE's GUI layer (its desktop, its windows) stands on the message manager.
    EXPECT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr) << "no message loop was started";
}
