// The simulator edition's device memory kept in a file between runs.
#include "DeviceStateFile.h"
#include "SimulatedPlatform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Korvane;
using namespace Korvane::Sim;

TEST (DeviceStateFile, TheSimulatorKeepsItsDeviceBetweenRuns)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile file;
    SimulatorOptions options;
    options.deviceState = file.getFile();

    // Each word is distinct: w = 0 gives 0x01020304 and w = 1 gives 0x02040608, so a word lost,
    // swapped or shifted on the way through the file would fail the comparison.
    FlashPage click;
    click.pageWord = 112;
    for (size_t w = 0; w < click.words.size(); ++w)
        click.words[w] = 0x01020304u * (juce::uint32) (w + 1);

    {
        SimulatedPlatformServices first (options);
        first.getBus().all().front()->update ([&click] (DeviceState& s)
        {
            s.flash[112] = click;
            s.eeprom[3][5] = 0xAB;
            // Both version fields are set, so reloading must bring back each one.
            s.versionWord = s.firmwareVersion = 0x0283;
            s.erasedPages = { 6, 7 };
        });
    } // quitting saves

    ASSERT_TRUE (file.getFile().existsAsFile());
    // A second simulator with the same options must start from what the first one saved, not from
    // the options' defaults.
    SimulatedPlatformServices second (options);
    const auto state = second.getBus().all().front()->snapshot();
    ASSERT_EQ (state.flash.count (112), 1u);
    EXPECT_EQ (state.flash.at (112).words, click.words);
    EXPECT_EQ (state.flash.at (112).pageWord, 112u);
    EXPECT_EQ (state.eeprom[3][5], 0xAB);
    EXPECT_EQ (state.firmwareVersion, 0x0283);
    EXPECT_EQ (state.erasedPages, (std::set<int> { 6, 7 }));
}

TEST (DeviceStateFile, AFileThatCannotBeReadIsNeverOverwritten)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile file;
    // Not valid JSON, so the file cannot be read.
    ASSERT_TRUE (file.getFile().replaceWithText ("{ \"model\": 1, a typo"));
    SimulatorOptions options;
    options.deviceState = file.getFile();

    {
        SimulatedPlatformServices simulator (options);
        // When the file cannot be read, the device starts as the options describe, with version
        // word 0x0282.
        EXPECT_EQ (simulator.getBus().all().front()->snapshot().versionWord, 0x0282) << "started as the options say";
    }

    // The file is left byte for byte as it was after the simulator ends, so a broken file is never
    // replaced by the device's state.
    EXPECT_EQ (file.getFile().loadFileAsString(), "{ \"model\": 1, a typo");
}

TEST (DeviceStateFile, AFileOfAnotherShapeIsRefusedAsAWhole)
{
    DeviceState good;
    good.eeprom = typicalEeprom();
    // Every spoilt text below is built from this valid serialisation, so each one differs in a
    // single part.
    const auto json = deviceStateToJson (good);
    // 1024 repetitions of "00" make the 2048 hex digits a full flash page needs.
    const auto page = juce::String::repeatedString ("00", 1024);

    const std::pair<juce::String, const char*> spoilt[] = {
        { "[1, 2]", "not a JSON object" },
        { json.replace ("\"model\": 1", "\"model\": \"one\""), "model, firmwareVersion, versionWord or bootloaderMode missing or out of range" },
        { json.replace ("\"versionWord\": 642", "\"versionWord\": 70000"), "model, firmwareVersion, versionWord or bootloaderMode missing or out of range" },
        { json.replace ("0102040423", "01020404zz"), "an eeprom page is not 32 hex digits" },
        { json.replace ("\"flash\": []", "\"flash\": [{\"page\": 128, \"pageWord\": 128, \"words\": \"" + page + "\"}]"),
          "a flash page is not { page 0..127, pageWord, 2048 hex digits }" },
        { json.replace ("\"flash\": []", "\"flash\": [{\"page\": 112, \"pageWord\": 112, \"words\": \"00\"}]"),
          "a flash page is not { page 0..127, pageWord, 2048 hex digits }" },
        // JUCE's parser recurses once per level: a deep file must not reach it.
        { json.replace ("\"erasedPages\": []", "\"erasedPages\": " + juce::String::repeatedString ("[", 100000)),
          "larger or deeper than a device state file" },
        // The parser takes single-quoted strings too: a double quote inside one opens nothing.
        { "{\"a\":'\"',\"b\":" + juce::String::repeatedString ("[", 1000000), "larger or deeper than a device state file" },
    };

    for (const auto& [text, why] : spoilt)
    {
        // If the replace found nothing, the text would equal the valid file and the row would
        // prove nothing.
        ASSERT_NE (text, json) << why << ": the spoiling did not apply";
        DeviceState state;
        juce::String error;
        EXPECT_FALSE (deviceStateFromJson (text, state, error));
        EXPECT_EQ (error, why);
        // On any refusal the state keeps its default version word, so a bad file never half-fills
        // it.
        EXPECT_EQ (state.versionWord, 0x0282) << "left as it was";
    }
}

TEST (DeviceStateFile, OnlyARegularFileWithinTheLimitIsRead)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto large = folder.getFile().getChildFile ("large.json");
    // maxFileBytes spaces plus "{}" is two bytes over the limit, though the JSON inside is valid.
    ASSERT_TRUE (large.replaceWithText (juce::String::repeatedString (" ", maxFileBytes) + "{}"));

    std::vector<std::pair<juce::File, const char*>> refused {
        { large, "larger or deeper than a device state file" },
    };
   #if ! JUCE_WINDOWS
    const auto fifo = folder.getFile().getChildFile ("fifo");
    // Mode 0600; mkfifo returns 0 on success.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    refused.push_back ({ fifo, "not a regular file" }); // opening it would wait for a writer
    refused.push_back ({ juce::File ("/dev/zero"), "not a regular file" }); // reports size 0 and never ends
   #endif

    for (const auto& [file, why] : refused)
    {
        DeviceState state;
        juce::String error;
        EXPECT_FALSE (readDeviceStateFile (file, state, error)) << file.getFullPathName();
        EXPECT_EQ (error, why) << file.getFullPathName();
        EXPECT_EQ (state.versionWord, 0x0282) << "left as it was";
    }

    // Removes the folder and the files made in it.
    folder.getFile().deleteRecursively();
}
