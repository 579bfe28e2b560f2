# The tool proper as a desktop program: `cmake --install` puts the tool, its desktop
# entry, its icon (the SVG and PNG sizes rendered from it at build time), its AppStream
# metainfo, its manual page and the udev rule that opens the maker's devices to the
# logged-in user under CMAKE_INSTALL_PREFIX; `cpack -G DEB` packs the same install as a
# Debian package (scripts/package.sh builds it with the prefix /usr).
include(GNUInstallDirs)

set(KORVANE_COMMAND_NAME korvane-config-tool)
set(KORVANE_PACKAGE_NAME korvane-config-tool)
set(KORVANE_PACKAGE_VERSION ${PROJECT_VERSION}-1)
set(KORVANE_RELEASE_DATE 2026-12-12)
set(KORVANE_RELEASE_DATE_RFC2822 "Sat, 12 Dec 2026 00:00:00 +0000")
set(KORVANE_UDEV_RULE 70-korvane-config-tool.rules)

# Like the deployment values in BuildSettings.cmake, the maker's names are placeholders
# on a reserved domain until the maker sets the real ones.
set(KORVANE_APP_ID "example.korvane.ConfigTool" CACHE STRING
    "Reverse-DNS id of the desktop program: AppStream component, desktop entry and icon name")
set(KORVANE_PACKAGE_MAINTAINER "Korvane Config Tool developers <tool@korvane.example>" CACHE STRING
    "The Debian package's maintainer")
# udev reads /usr/lib/udev/rules.d, not a rules folder under another prefix: installing
# under /usr/local, set this to /usr/lib/udev/rules.d (or copy the rule there).
set(KORVANE_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where the udev rule goes: relative to the install prefix, or absolute")

# Where the package puts the rule: what the tool tells a user whose device is closed.
if(IS_ABSOLUTE "${KORVANE_UDEV_RULES_DIR}")
    set(KORVANE_PACKAGED_UDEV_RULE ${KORVANE_UDEV_RULES_DIR}/${KORVANE_UDEV_RULE})
else()
    set(KORVANE_PACKAGED_UDEV_RULE /usr/${KORVANE_UDEV_RULES_DIR}/${KORVANE_UDEV_RULE})
endif()

set(packaging_src ${CMAKE_SOURCE_DIR}/packaging)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)

configure_file(${packaging_src}/InstallFacts.h.in ${packaging_out}/generated/InstallFacts.h @ONLY)
target_include_directories(korvane_engine PUBLIC ${packaging_out}/generated)

# The Windows program is packed by its NSIS installer instead.
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackaging.cmake)
    return()
endif()

configure_file(${packaging_src}/korvane-config-tool.desktop.in
               ${packaging_out}/${KORVANE_APP_ID}.desktop @ONLY)
configure_file(${packaging_src}/korvane-config-tool.metainfo.xml.in
               ${packaging_out}/${KORVANE_APP_ID}.metainfo.xml @ONLY)
configure_file(${packaging_src}/korvane-config-tool.1.in ${packaging_out}/${KORVANE_COMMAND_NAME}.1 @ONLY)
configure_file(${packaging_src}/debian/changelog.in ${packaging_out}/changelog.Debian @ONLY)

# Built files: the PNG icons, and the manual page and changelog compressed as Debian
# wants them (gzip -n: no name or time stamp, so a rebuild gives the same bytes).
set(icon_svg ${packaging_src}/korvane-config-tool.svg)
set(icon_sizes 48 64 128 256)
set(packaging_outputs)
find_program(KORVANE_RSVG_CONVERT rsvg-convert)
find_program(KORVANE_GZIP gzip REQUIRED)

if(KORVANE_RSVG_CONVERT)
    foreach(size IN LISTS icon_sizes)
        set(png ${packaging_out}/icons/${size}x${size}/${KORVANE_APP_ID}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/icons/${size}x${size}
            COMMAND ${KORVANE_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
            DEPENDS ${icon_svg}
            COMMENT "Rendering the ${size}x${size} icon" VERBATIM)
        list(APPEND packaging_outputs ${png})
    endforeach()
else()
    message(STATUS "rsvg-convert not found (Debian: librsvg2-bin): only the SVG icon is installed")
endif()

foreach(file ${KORVANE_COMMAND_NAME}.1 changelog.Debian)
    add_custom_command(OUTPUT ${packaging_out}/gz/${file}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${packaging_out}/${file} ${packaging_out}/gz/${file}
        COMMAND ${KORVANE_GZIP} -9nf ${packaging_out}/gz/${file}
        DEPENDS ${packaging_out}/${file}
        VERBATIM)
    list(APPEND packaging_outputs ${packaging_out}/gz/${file}.gz)
endforeach()

add_custom_target(korvane_packaging_files ALL DEPENDS ${packaging_outputs})

# --- What is installed ---------------------------------------------------------------

set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KORVANE_PACKAGE_NAME})

install(TARGETS korvane-config-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_out}/${KORVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${packaging_out}/${KORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
        RENAME ${KORVANE_APP_ID}.svg)

if(KORVANE_RSVG_CONVERT)
    foreach(size IN LISTS icon_sizes)
        install(FILES ${packaging_out}/icons/${size}x${size}/${KORVANE_APP_ID}.png
                DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
endif()

install(FILES ${packaging_src}/${KORVANE_UDEV_RULE} DESTINATION ${KORVANE_UDEV_RULES_DIR})
install(FILES ${packaging_out}/gz/${KORVANE_COMMAND_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging_src}/korvane-config-tool.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME ${KORVANE_COMMAND_NAME})
install(FILES ${packaging_src}/debian/copyright ${packaging_out}/gz/changelog.Debian.gz DESTINATION ${doc_dir})

# --- The Debian package --------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KORVANE_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvane Config Tool developers")
set(CPACK_PACKAGE_CONTACT ${KORVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for Korvane USB metronomes")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${packaging_src}/debian/description)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KORVANE_SUPPORT_PAGE_URL})
# The linked libraries are found by dpkg-shlibdeps. JUCE opens the X11 ones itself
# (dlopen), and it draws its text with a font it finds through the folders fontconfig's
# fonts.conf lists: without them a fresh system shows a window with no text at all.
# udev is not named: every desktop has it, and where it is missing (a container) the
# rule waits unused rather than pulling in an init system.
# libcurl is loaded at the first service exchange, so dpkg-shlibdeps cannot see it: it is
# named here, with the options of 7.87 the exchanges need (without them they refuse to run).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libcurl4 (>= 7.87.0), libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1, fontconfig-config, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging_src}/debian/postinst ${packaging_src}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
