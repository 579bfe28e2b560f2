# KORVANE_SANITIZE builds everything, our targets and the JUCE modules we compile,
# with AddressSanitizer (leak checking included) and UndefinedBehaviorSanitizer.
# scripts/test.sh builds this into build-asan/ and runs the whole suite there; the
# runtime options and suppressions are in tests/sanitizers/.
#
# Included after the JUCE library is defined and before our targets are:
# - our code is built without recovery, so its first report stops the program and
#   no suppression file can hide it;
# - JUCE's modules keep UBSan's checks recoverable, which is what lets a report from
#   JUCE internals we cannot mend be suppressed by name (tests/sanitizers/ubsan.supp);
#   any other report there still stops the program (UBSAN_OPTIONS halt_on_error=1);
# - JUCE's modules are compiled unoptimised: with both sanitizers GCC spends over six
#   minutes on juce_gui_basics at -O2 and half that at -O0, and a fresh CI
#   machine builds this folder from scratch. Our own code keeps the build type's optimisation.
option(KORVANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(KORVANE_SANITIZE)
    if(KORVANE_BUILD_FUZZERS)
        message(FATAL_ERROR "KORVANE_SANITIZE and KORVANE_BUILD_FUZZERS are separate builds")
    endif()

    set(korvane_sanitizer_flags -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_compile_options(korvane_juce PRIVATE ${korvane_sanitizer_flags} -fsanitize-recover=undefined -O0)
    add_compile_options(${korvane_sanitizer_flags} -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()
