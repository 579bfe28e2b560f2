// The job runner's exchanges with the firmware service, against the loopback service.
#include "PackageBuilder.h"
#include "PlatformRig.h"
#include "ReportBody.h"

#include "firmware/FirmwareUpgrader.h"

#include <gtest/gtest.h>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
// Fixture: a simulated platform with a Pendel II attached, a session over its USB and MIDI, and a
// FirmwareUpgrader built on that session and the platform environment.
struct RunnerService : ::testing::Test
{
    // Declared first, so JUCE is initialised before the rig and session and torn down after them.
    juce::ScopedJuceInitialiser_GUI gui;
    PlatformRig rig;
    UsbLink normal { rig.usb };
    DeviceSession session { rig.usb, rig.midi, normal };
    std::unique_ptr<FirmwareUpgrader> runner;

    void SetUp() override
    {
        // Model 16 with firmware 0x0285, which the usage report test expects to appear as
        // fw_version_from=5.5.
        rig.attachNormal (16, 0x0285);
        runner = std::make_unique<FirmwareUpgrader> (session, rig.platform.env, FirmwareUpgrader::Callbacks {});
        // Detection must find model 16 first; the upgrader's requests are made for the detected
        // model.
        ASSERT_EQ (session.detect().modelType, 16);
    }
};
} // namespace

TEST_F (RunnerService, FetchesTheListForTheDetectedModelAndDownloadsAVersion)
{
    rig.service.publishSample (16, "5.5");
    rig.service.publishSample (16, "5.6-beta");

    ASSERT_TRUE (runner->fetchCatalogue());
    // Versions are listed newest first, so the beta precedes 5.5.
    EXPECT_EQ (runner->getVersionTexts(), juce::StringArray ({ "5.6-beta", "5.5" }));

    EXPECT_TRUE (runner->downloadSelected ("5.6-beta"));
    EXPECT_EQ (runner->getCatalogue().packageVersion(), 0x4286);
    // Beta packages are fetched from the /beta/ path.
    EXPECT_EQ (rig.service.requests().back(), "/beta/firmware-pendel2-5.6-beta.fw");
}

TEST_F (RunnerService, FailuresLeaveTheirMessageAndNoPackage)
{
    // Nothing is published yet, so the list fetch fails with a message naming the device.
    EXPECT_FALSE (runner->fetchCatalogue());
    EXPECT_EQ (runner->getLastError(), "There seems to be no firmware available for your device Pendel II"
                                       " - please contact support");

    rig.service.publishSample (16, "5.5");
    ASSERT_TRUE (runner->fetchCatalogue());
    // A 17-byte HTML body stands where the package should be; the download is rejected as invalid
    // and leaves no package.
    rig.service.setFile ("firmware-pendel2-5.5.fw", juce::MemoryBlock ("<html>oops</html>", 17));
    EXPECT_FALSE (runner->downloadSelected ("5.5"));
    EXPECT_EQ (runner->getLastError(),
               "The downloaded firmware '5.5' seems to be invalid, please try again and contact support");
    EXPECT_FALSE (runner->getCatalogue().hasPackage());

    // With the service stopped, the failure becomes the connection message rather than the
    // invalid-package one.
    rig.service.stop();
    EXPECT_FALSE (runner->downloadSelected ("5.5"));
    EXPECT_EQ (runner->getLastError(), "Failed to download firmware '5.5', please check your internet connection");
}

TEST_F (RunnerService, TheUsageReportNamesTheDetectedDeviceAndBothVersions)
{
    runner->reportUsage ("5.6");

    const auto reports = rig.service.reports();
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_TRUE (reports[0].accepted);
    const auto body = afterKeyPair (reports[0].body);
    // A prefix check through rfind at position 0, since the OS version at the end varies by
    // machine.
    EXPECT_EQ (body.rfind ("device_id=16&device_name=Pendel%20II&fw_version_from=5.5&fw_version_to=5.6"
                           "&os_type=Windows&os_version=", 0), 0u) << body;
}
