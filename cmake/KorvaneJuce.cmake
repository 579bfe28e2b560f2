# JUCE's modules are compiled once, into one static library that the tool, the
# simulator edition and every test binary link. The library re-exports the
# modules' include directories (as system headers, so our warnings stay ours)
# and their compile definitions.
find_package(JUCE CONFIG REQUIRED)
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsDependencies.cmake)
else()
    find_package(PkgConfig REQUIRED)
    # 7.87 brings CURLOPT_QUICK_EXIT, which the service exchanges need to end on time
    # while a name lookup hangs (the *_STR protocol limits came with 7.85). Only its headers
    # are used at build time: the tool loads libcurl at its first exchange (CurlLibrary,
    # and JUCE's own lazy loading), so that starting it does not load libcurl's thirty
    # libraries.
    find_package(CURL 7.87 REQUIRED)
    pkg_check_modules(KORVANE_JUCE_SYSLIBS REQUIRED IMPORTED_TARGET
        libpng libjpeg freetype2 alsa fontconfig flac vorbisfile vorbisenc vorbis ogg x11)
endif()

add_library(korvane_juce STATIC)
target_link_libraries(korvane_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags
        ${CMAKE_DL_LIBS}
        pthread)
if(WIN32)
    target_link_libraries(korvane_juce PUBLIC korvane_windows_media)
else()
    target_link_libraries(korvane_juce PUBLIC PkgConfig::KORVANE_JUCE_SYSLIBS)
endif()

target_compile_definitions(korvane_juce
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

target_include_directories(korvane_juce SYSTEM
    INTERFACE $<TARGET_PROPERTY:korvane_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(korvane_juce
    INTERFACE $<TARGET_PROPERTY:korvane_juce,COMPILE_DEFINITIONS>)
set_target_properties(korvane_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
