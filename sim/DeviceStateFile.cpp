/*
 * Converts a DeviceState to JSON and back, and reads it from disk. deviceStateToJson writes the
 * model, the two version numbers, the bootloader flag, each eeprom page as a hex string, each
 * flash page as an object and the erased page numbers. deviceStateFromJson checks length and
 * bracket nesting before parsing. It then fills a copy of the state and assigns it only after
 * every field has passed, so a refusal leaves the caller's state as it was. readDeviceStateFile
 * puts file checks (regular file, size limit) in front of it. Words pass through
 * writeLE32/readLE32, so the hex text holds each word's bytes low first.
 */
#include "DeviceStateFile.h"

#include "base/Crc32Words.h"

#include <filesystem>

namespace Korvane::Sim
{
namespace
{
    juce::String toHex (const juce::uint8* bytes, size_t count)
    {
        // A group size of 0 gives one unbroken run of digits, two per byte, which is the form
        // fromHex accepts back.
        return juce::String::toHexString (bytes, (int) count, 0);
    }

    /** Exactly `count` bytes as 2 × count hex digits, or false. */
    bool fromHex (const juce::var& text, juce::uint8* bytes, size_t count)
    {
        const auto s = text.toString();

        // Type, length and digit set are all checked before any byte is written, so a refused
        // string leaves the buffer untouched; for example, count 4 needs exactly 8 digits.
        if (! text.isString() || (size_t) s.length() != 2 * count || ! s.containsOnly ("0123456789abcdefABCDEF"))
            return false;

        // Each pair of digits becomes one byte: "a1" at pair i gives 0xA1 in bytes[i].
        for (size_t i = 0; i < count; ++i)
            bytes[i] = (juce::uint8) s.substring ((int) (2 * i), (int) (2 * i + 2)).getHexValue32();

        return true;
    }

    bool readInt (const juce::var& value, juce::int64 low, juce::int64 high, juce::int64& out)
    {
        // Only integer vars pass, so a double such as 3.0 or a numeric string is refused rather
        // than converted.
        if (! (value.isInt() || value.isInt64()))
            return false;

        // out is written even when the range check then fails; callers use it only when true is
        // returned.
        out = (juce::int64) value;
        return out >= low && out <= high;
    }

    juce::var flashPageToVar (int page, const FlashPage& content)
    {
        // Holds the page's words as bytes, low byte first, which is the order the hex string
        // keeps.
        juce::uint8 bytes[4 * flashWordsPerPage];
        for (size_t w = 0; w < content.words.size(); ++w)
            writeLE32 (bytes + 4 * w, content.words[w]);

        auto* object = new juce::DynamicObject();
        object->setProperty ("page", page);
        object->setProperty ("pageWord", (juce::int64) content.pageWord);
        object->setProperty ("words", toHex (bytes, sizeof (bytes)));
        return object;
    }

    bool flashPageFromVar (const juce::var& item, int& page, FlashPage& content)
    {
        juce::int64 number = 0, word = 0;
        juce::uint8 bytes[4 * flashWordsPerPage];

        // Page numbers must be 0..127 and pageWord must fit an unsigned 32-bit range; the words
        // string must decode to exactly this buffer's size. Any failure refuses the whole item.
        if (! readInt (item["page"], 0, 127, number) || ! readInt (item["pageWord"], 0, 0xFFFFFFFFll, word)
            || ! fromHex (item["words"], bytes, sizeof (bytes)))
            return false;

        page = (int) number;
        content.pageWord = (juce::uint32) word;
        for (size_t w = 0; w < content.words.size(); ++w)
            content.words[w] = readLE32 (bytes + 4 * w);
        return true;
    }
} // namespace

juce::String deviceStateToJson (const DeviceState& state)
{
    // DynamicObject is reference counted, and the var built from it at the end takes ownership, so
    // there is no delete.
    auto* root = new juce::DynamicObject();
    root->setProperty ("model", state.modelType);
    root->setProperty ("firmwareVersion", (int) state.firmwareVersion);
    root->setProperty ("versionWord", (int) state.versionWord);
    root->setProperty ("bootloaderMode", state.bootloaderMode);

    juce::Array<juce::var> eeprom, flash, erased;
    // An eeprom page's index is its position in the array, while each flash page carries its own
    // number inside its object.
    for (const auto& page : state.eeprom)
        eeprom.add (toHex (page.data(), page.size()));
    for (const auto& [page, content] : state.flash)
        flash.add (flashPageToVar (page, content));
    for (auto page : state.erasedPages)
        erased.add (page);

    root->setProperty ("eeprom", eeprom);
    root->setProperty ("flash", flash);
    root->setProperty ("erasedPages", erased);
    return juce::JSON::toString (juce::var (root));
}

namespace
{
/** How deep brackets nest outside strings: JUCE's parser recurses once per level. Its
    strings are quoted with double or single quotes, and end at the quote they began with. */
int nestingDepth (const juce::String& json)
{
    // Tracks the current depth and the deepest reached, and skips brackets inside strings. For
    // example, {"a":[1,"]"]} gives 2, and the quoted ] is not counted.
    int depth = 0, deepest = 0;
    juce::juce_wchar quote = 0; // the open string's quote, or 0 outside strings
    bool escaped = false;

    for (auto c : json)
    {
        if (quote != 0)
        {
            if (! escaped && c == quote)
                quote = 0;

            // A backslash escapes only the next character. In "\\" the second backslash is itself
            // escaped, so the quote after it closes the string.
            escaped = ! escaped && c == '\\';
            continue;
        }

        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
            deepest = juce::jmax (deepest, ++depth);
        else if (c == ']' || c == '}')
            --depth;
    }

    return deepest;
}
} // namespace

// Both limits are checked on the raw text before JSON::parse, so huge or deeply nested input never
// reaches the recursive parser. A valid file nests three deep: root, flash array, flash object.
bool deviceStateFromJson (const juce::String& json, DeviceState& state, juce::String& error)
{
    // A real file is about 270 kB and nests three deep.
    if (json.length() > maxFileBytes || nestingDepth (json) > 3)
    {
        error = "larger or deeper than a device state file";
        return false;
    }

    const auto root = juce::JSON::parse (json);
    // Every field is written into this copy, and state is assigned only at the end, so any refusal
    // below leaves state as it was.
    auto loaded = state;
    juce::int64 model = 0, version = 0, versionWord = 0;

    const auto refuse = [&error] (const char* why)
    {
        error = why;
        return false;
    };

    if (root.getDynamicObject() == nullptr || root.isArray())
        return refuse ("not a JSON object");

    // Each number must be an integer in 0..0xFFFF, so the later casts to int and uint16 lose
    // nothing.
    if (! readInt (root["model"], 0, 0xFFFF, model) || ! readInt (root["firmwareVersion"], 0, 0xFFFF, version)
        || ! readInt (root["versionWord"], 0, 0xFFFF, versionWord) || ! root["bootloaderMode"].isBool())
        return refuse ("model, firmwareVersion, versionWord or bootloaderMode missing or out of range");

    const auto* eeprom = root["eeprom"].getArray();
    if (eeprom == nullptr || eeprom->size() != eepromPageCount)
        return refuse ("eeprom must hold 16 pages");

    // Each string must decode to exactly the page's byte count, or the whole file is refused.
    for (int p = 0; p < eepromPageCount; ++p)
        if (! fromHex (eeprom->getReference (p), loaded.eeprom[(size_t) p].data(), loaded.eeprom[(size_t) p].size()))
            return refuse ("an eeprom page is not 32 hex digits");

    const auto* flash = root["flash"].getArray();
    const auto* erased = root["erasedPages"].getArray();
    if (flash == nullptr || erased == nullptr)
        return refuse ("flash or erasedPages missing");

    // The file's flash pages replace those already held instead of merging with them; if a page
    // number appears twice, its last entry wins.
    loaded.flash.clear();
    for (const auto& item : *flash)
    {
        int page = 0;
        FlashPage content;
        if (! flashPageFromVar (item, page, content))
            return refuse ("a flash page is not { page 0..127, pageWord, 2048 hex digits }");
        loaded.flash[page] = content;
    }

    loaded.erasedPages.clear();
    for (const auto& item : *erased)
    {
        juce::int64 page = 0;
        if (! readInt (item, 0, 127, page))
            return refuse ("an erased page is not 0..127");
        loaded.erasedPages.insert ((int) page);
    }

    loaded.modelType = (int) model;
    loaded.firmwareVersion = (juce::uint16) version;
    loaded.versionWord = (juce::uint16) versionWord;
    // This was checked to be a bool above, so the cast reads the stored flag.
    loaded.bootloaderMode = (bool) root["bootloaderMode"];
    state = std::move (loaded);
    return true;
}

bool readDeviceStateFile (const juce::File& file, DeviceState& state, juce::String& error)
{
    // A FIFO would block the open and /dev/zero never ends; both report size 0.
    std::error_code ignored;

    // The error_code overload does not throw, and a missing path also gives false and is refused
    // here.
    if (! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), ignored))
    {
        error = "not a regular file";
        return false;
    }

    juce::FileInputStream in (file);
    juce::MemoryBlock bytes;

    // One byte more than the limit tells a file that is too large, however it grew.
    if (! in.openedOk() || in.readIntoMemoryBlock (bytes, maxFileBytes + 1) > (size_t) maxFileBytes)
    {
        error = in.openedOk() ? "larger or deeper than a device state file" : "cannot be opened";
        return false;
    }

    // The text then goes through the same size, depth and shape checks as any JSON string.
    return deviceStateFromJson (bytes.toString(), state, error);
}
} // namespace Korvane::Sim
