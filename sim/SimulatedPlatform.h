#pragma once

#include "SimulatedMachine.h"

#include "app/PlatformServices.h"

namespace Korvane::Sim
{
/** The simulated machine with native dialogs and the browser: what the simulator
    edition's window runs on. */
class SimulatedPlatformServices final : public PlatformServices
{
public:
    explicit SimulatedPlatformServices (const SimulatorOptions& options);
    ~SimulatedPlatformServices() override;

    const Platform& platform() const override { return *view; }
    VirtualDeviceBus& getBus() { return machine.getBus(); }
    FirmwareServiceStub& getService() { return machine.getService(); }

private:
    SimulatedMachine machine;
    std::unique_ptr<DialogPresenter> dialogs;
    std::unique_ptr<BrowserOpener> browser;
    std::unique_ptr<AudioOutput> audio; // the computer's real output: the click preview is heard
    std::unique_ptr<Platform> view;
};
} // namespace Korvane::Sim
