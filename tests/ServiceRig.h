#pragma once

#include "FirmwareServiceStub.h"
#include "PackageBuilder.h"
#include "firmware/FirmwareCatalogue.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>

namespace Korvane::Test
{
/** A loopback firmware service and a catalogue pointed at it. */
struct ServiceRig
{
    Sim::FirmwareServiceStub service;
    FirmwareCatalogue catalogue { service.baseUrl() };

    juce::String base() const { return service.baseUrl().toString (false); }

    std::string lastRequest() const
    {
        const auto all = service.requests();
        return all.empty() ? std::string() : all.back();
    }

    /** Publishes a package for model 16 and fetches the list, so it can be downloaded. */
    void list (const juce::String& versionText, const juce::MemoryBlock& package, int model = 16)
    {
        service.publish (model, versionText, package);
        ASSERT_EQ (catalogue.fetchCatalogue (model), "");
    }

    void addFault (Sim::ServiceEndpoint where, Sim::ServiceFault::Kind kind, int delayMs = 0)
    {
        service.addFault ({ where, kind, delayMs, {} });
    }
};

/** A valid Pendel II 5.5 package of three pages, the middle one with bit 31 set. */
inline Sim::PackageBuilder typicalPackage()
{
    Sim::PackageBuilder builder;
    builder.modelType = 16;
    builder.version = 0x0285;
    builder.addPages ({ 4, 5 | 0x80000000u, 6 });
    return builder;
}

inline juce::String digestOfText (const char* text)
{
    return Sim::PackageBuilder::digestOf (juce::MemoryBlock (text, strlen (text)));
}
} // namespace Korvane::Test
