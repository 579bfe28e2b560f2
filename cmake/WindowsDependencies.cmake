# The Windows build's third-party libraries. scripts/build-windows.sh builds them from
# Debian's source packages into KORVANE_WINDOWS_DEPS (static, except libcurl, which the
# tool loads at its first exchange as libcurl-4.dll); zlib is Debian's
# libz-mingw-w64-dev. Everything is linked statically, the C and C++ runtimes and
# winpthread included, so the .exe files run on their own.
set(KORVANE_WINDOWS_DEPS "" CACHE PATH "Folder the Windows libraries were built into")
set(deps ${KORVANE_WINDOWS_DEPS})
foreach(header libusb-1.0/libusb.h png.h jpeglib.h FLAC/all.h vorbis/vorbisfile.h ogg/ogg.h curl/curl.h httplib.h)
    if(NOT EXISTS ${deps}/include/${header})
        message(FATAL_ERROR "${header} not in ${deps}/include: build with scripts/build-windows.sh")
    endif()
endforeach()

find_library(KORVANE_WINDOWS_ZLIB NAMES libz.a REQUIRED)

# juce_gui_basics has more sections than a COFF object holds by default.
add_compile_options(-Wa,-mbig-obj)
add_link_options(-static -static-libgcc -static-libstdc++)

# What JUCE's modules need from outside (Debian's JUCE has its copies of these removed).
add_library(korvane_windows_media INTERFACE)
target_include_directories(korvane_windows_media SYSTEM INTERFACE ${deps}/include)
target_compile_definitions(korvane_windows_media INTERFACE FLAC__NO_DLL)
target_link_libraries(korvane_windows_media INTERFACE
    ${deps}/lib/libpng16.a ${deps}/lib/libjpeg.a ${deps}/lib/libFLAC.a
    ${deps}/lib/libvorbisenc.a ${deps}/lib/libvorbisfile.a ${deps}/lib/libvorbis.a ${deps}/lib/libogg.a
    ${KORVANE_WINDOWS_ZLIB})

add_library(korvane_windows_libusb INTERFACE)
target_include_directories(korvane_windows_libusb SYSTEM INTERFACE ${deps}/include/libusb-1.0)
target_link_libraries(korvane_windows_libusb INTERFACE ${deps}/lib/libusb-1.0.a)

# The loopback firmware service: cpp-httplib, header-only, from its Debian source.
add_library(korvane_windows_httplib INTERFACE)
target_include_directories(korvane_windows_httplib SYSTEM INTERFACE ${deps}/include)
target_link_libraries(korvane_windows_httplib INTERFACE ws2_32)

# Every .exe lands in <build>/bin, beside the libcurl the tool loads at its first
# exchange, so the programs and the test suites run from there as installed.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
if(EXISTS ${deps}/bin/libcurl-4.dll)
    configure_file(${deps}/bin/libcurl-4.dll ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/libcurl-4.dll COPYONLY)
else()
    message(WARNING "libcurl-4.dll not in ${deps}/bin: the Windows program will make no service exchange")
endif()
