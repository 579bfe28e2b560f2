#pragma once

#include "BuildSettings.h"

#include <string>

namespace Korvane::Test
{
/** A report body without its opening key pair, so that no test output ever shows the
    key; a body that does not open with the pair comes back as a marker text. */
inline std::string afterKeyPair (const std::string& body)
{
    const auto prefix = std::string (BuildSettings::reportKeyName) + "=" + BuildSettings::reportKeyValue + "&";
    return body.rfind (prefix, 0) == 0 ? body.substr (prefix.size()) : std::string ("<no key pair first>");
}
} // namespace Korvane::Test
