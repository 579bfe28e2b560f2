// libusb's hotplug callbacks for the vendor's devices, and the thread that handles
// libusb's events so that they come.
#include "device/LibusbBackend.h"
#include "device/UsbListWatcher.h"

#include <libusb.h>

namespace Korvane
{
namespace
{
    /** Registered for arrivals and departures of the vendor's devices, without the
        devices already there. Its event thread waits in libusb; the subscription's
        destructor deregisters, interrupts the wait (libusb keeps the interruption until the
        thread next waits) and joins, so no call comes after. */
    class LibusbHotplug final : public UsbChangeSubscription,
                                private juce::Thread
    {
    public:
        explicit LibusbHotplug (std::function<void()> onChange)
            : juce::Thread ("USB hotplug"), changed (std::move (onChange))
        {
        }

        ~LibusbHotplug() override
        {
            if (! registered)
                return;

            signalThreadShouldExit();
            libusb_hotplug_deregister_callback (nullptr, handle);
            libusb_interrupt_event_handler (nullptr);
            waitForThreadToExit (-1);
            libusb_exit (nullptr);
        }

        bool start()
        {
            // Its own init/exit pair keeps the default context alive as long as it is.
            if (libusb_init (nullptr) != LIBUSB_SUCCESS)
                return false;

            const auto events = (libusb_hotplug_event) (LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT);

            if (libusb_hotplug_register_callback (nullptr, events, (libusb_hotplug_flag) 0, korvaneVendorId,
                                                  LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, onEvent, this,
                                                  &handle)
                != LIBUSB_SUCCESS)
            {
                libusb_exit (nullptr);
                return false;
            }

            registered = true;
            startThread();
            return true;
        }

    private:
        // libusb calls this on the thread handling its events. It may not call libusb
        // back, and a change may come twice: it only hands over.
        static int LIBUSB_CALL onEvent (libusb_context*, libusb_device*, libusb_hotplug_event, void* self)
        {
            if (auto& changed = static_cast<LibusbHotplug*> (self)->changed; changed != nullptr)
                changed();

            return 0; // stay registered
        }

        void run() override
        {
            // Long waits: libusb wakes the thread for each event, and the destructor
            // interrupts it, so the timeout only bounds the wait.
            while (! threadShouldExit())
            {
                timeval timeout { 10, 0 };
                libusb_handle_events_timeout_completed (nullptr, &timeout, nullptr);
            }
        }

        std::function<void()> changed;
        libusb_hotplug_callback_handle handle {};
        bool registered = false;
    };
} // namespace

std::unique_ptr<UsbChangeSubscription> LibusbBackend::subscribeToDeviceChanges (std::function<void()> onChange)
{
    if (libusb_has_capability (LIBUSB_CAP_HAS_HOTPLUG) == 0)
        return std::make_unique<UsbListWatcher> (*this, std::move (onChange));

    auto hotplug = std::make_unique<LibusbHotplug> (onChange);

    if (hotplug->start())
        return hotplug;

    return std::make_unique<UsbListWatcher> (*this, std::move (onChange));
}
} // namespace Korvane
