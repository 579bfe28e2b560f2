#pragma once

#include "device/UsbLink.h"
#include "settings/DeviceConfiguration.h"

namespace Korvane
{
/** What writeSettings did. */
enum WriteResult
{
    writeFailed = 0,           // settingsError says why
    writeDone = 1,
    writeNothingToSave = 2,    // the edited copy equals the loaded one
    writeChangedOnDevice = 3   // the device's configuration differs from the loaded one
};

/** The panel's normal-mode link, which also carries the device settings state: the
    configuration as last read from or written to the device (loadedConfig), the copy
    being edited (workingConfig), the preset tail of page 1 and the text of the last
    failed settings operation.

    All of it runs on the message thread, one blocking transfer after another. */
class CommandChannel : public UsbLink
{
public:
    using UsbLink::UsbLink;

    //==============================================================================
    // Reading
    /** Reopens the link if needed and checks that the device answers. On failure an
        empty settingsError becomes "The device was disconnected!"; an earlier text stays. */
    bool makeLinkUsable();
    /** Reads pages 0 and 1; the outputs change only when both reads succeed. */
    bool readConfiguration (DeviceConfiguration& config, PresetTail& tail);
    /** Reads the device's configuration into loadedConfig and workingConfig. */
    bool readSettings();

    //==============================================================================
    // Writing
    bool sendConfiguration (const DeviceConfiguration& config, const PresetTail& tail);
    bool sendPresets (const PresetImage& presets);
    /** Writes workingConfig after a fresh read. Only a device with layout version 3 is
        written; unless `always`, an unchanged copy gives writeNothingToSave; unless
        `overwrite`, a configuration changed on the device gives writeChangedOnDevice. */
    WriteResult writeSettings (bool overwrite, bool always);
    /** Sets the preset tail and pages 2 to 10 to 0xFF; page 1 keeps its configuration half. */
    bool erasePresets();
    /** Fills workingConfig with the factory values; touches neither the device nor loadedConfig. */
    void applyFactoryConfiguration (int modelType) { workingConfig.applyFactoryConfiguration (modelType); }

    //==============================================================================
    // The special settings: read from loadedConfig, written into workingConfig.
    bool clickSound8th() const   { return loadedConfig.clickSound8th(); }
    bool clickSound16th() const  { return loadedConfig.clickSound16th(); }
    int clickVolume8th() const   { return loadedConfig.clickVolume8th(); }
    int clickVolume16th() const  { return loadedConfig.clickVolume16th(); }

    void setClickSound8th (bool userClick)  { workingConfig.setClickSound8th (userClick); }
    void setClickSound16th (bool userClick) { workingConfig.setClickSound16th (userClick); }
    void setClickVolume8th (int volume)     { workingConfig.setClickVolume8th (volume); }
    void setClickVolume16th (int volume)    { workingConfig.setClickVolume16th (volume); }

    static SpecialSettings specialSettings (const DeviceConfiguration& config) { return config.specialSettings(); }

    const DeviceConfiguration& getLoadedConfig() const  { return loadedConfig; }
    const DeviceConfiguration& getWorkingConfig() const { return workingConfig; }
    const PresetTail& getPresetTail() const             { return presetTail; }
    const juce::String& getSettingsError() const        { return settingsError; }

private:
    /** Writes consecutive pages from `data`, stopping at the first failure, and words
        the failure after `what` ("configuration" or "presets"). */
    bool sendPages (int firstPage, int pageCount, const juce::uint8* data, const char* what);

    DeviceConfiguration loadedConfig;
    DeviceConfiguration workingConfig;
    PresetTail presetTail {};
    juce::String settingsError;
};
} // namespace Korvane
