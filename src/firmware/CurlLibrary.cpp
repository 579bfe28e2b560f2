/*
 * Loads libcurl at run time and fills a table of its function pointers. The first call to
 * curlLibrary runs load exactly once. load opens the shared library, resolves each needed call
 * through find, and then calls curl_global_init. If any step fails, curlLibrary returns null from
 * then on.
 */
#include "firmware/CurlLibrary.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <mutex>

namespace Korvane
{
namespace
{
#if JUCE_WINDOWS
    void* openLibrary() { return (void*) LoadLibraryA ("libcurl-4.dll"); }
    void* findSymbol (void* library, const char* name) { return (void*) GetProcAddress ((HMODULE) library, name); }
#else
    // Global, and each call looked up in the whole program: a definition of the
    // program's own comes first, as when libcurl is linked at build time.
    void* openLibrary() { return dlopen ("libcurl.so.4", RTLD_NOW | RTLD_GLOBAL); }
    void* findSymbol (void*, const char* name) { return dlsym (RTLD_DEFAULT, name); }
#endif

    template <typename Function>
    bool find (void* library, Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (findSymbol (library, name));
        return function != nullptr;
    }

    bool load (CurlLibrary& curl)
    {
        auto* library = openLibrary(); // kept open for the process's life

        // The && chain stops at the first missing symbol, leaving later pointers null in the
        // value-initialised table. curl_global_init runs only after all thirteen symbols are
        // resolved, and a partly filled table is never handed out.
        return library != nullptr
            && find (library, curl.globalInit, "curl_global_init")
            && find (library, curl.easyInit, "curl_easy_init")
            && find (library, curl.easySetopt, "curl_easy_setopt")
            && find (library, curl.easyGetinfo, "curl_easy_getinfo")
            && find (library, curl.easyCleanup, "curl_easy_cleanup")
            && find (library, curl.multiInit, "curl_multi_init")
            && find (library, curl.multiAddHandle, "curl_multi_add_handle")
            && find (library, curl.multiRemoveHandle, "curl_multi_remove_handle")
            && find (library, curl.multiPerform, "curl_multi_perform")
            && find (library, curl.multiPoll, "curl_multi_poll")
            && find (library, curl.multiWakeup, "curl_multi_wakeup")
            && find (library, curl.multiInfoRead, "curl_multi_info_read")
            && find (library, curl.multiCleanup, "curl_multi_cleanup")
            && curl.globalInit (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }
} // namespace

const CurlLibrary* curlLibrary()
{
    static CurlLibrary curl {};
    static bool loaded = false;
    static std::once_flag once;
    // call_once makes any concurrent first callers wait until load finishes, so loaded is read
    // only after it is set. A failed load is never retried.
    std::call_once (once, [] { loaded = load (curl); });
    return loaded ? &curl : nullptr;
}
} // namespace Korvane
