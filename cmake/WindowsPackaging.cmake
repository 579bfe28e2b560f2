# The Windows program's icon (in the .exe, so its window and Explorer show it) and its
# NSIS installer (packaging/windows), built with makensis into <build>/installer.
set(windows_src ${CMAKE_SOURCE_DIR}/packaging/windows)
set(windows_out ${CMAKE_BINARY_DIR}/packaging/windows)
set(icon_svg ${CMAKE_SOURCE_DIR}/packaging/korvane-config-tool.svg)
set(icon_ico ${windows_out}/${KORVANE_COMMAND_NAME}.ico)

find_program(KORVANE_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(KORVANE_IMAGEMAGICK convert REQUIRED)
find_program(KORVANE_MAKENSIS makensis REQUIRED)

set(icon_pngs)
foreach(size 16 32 48 256)
    set(png ${windows_out}/icon-${size}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${windows_out}
        COMMAND ${KORVANE_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
        DEPENDS ${icon_svg} VERBATIM)
    list(APPEND icon_pngs ${png})
endforeach()
add_custom_command(OUTPUT ${icon_ico}
    COMMAND ${KORVANE_IMAGEMAGICK} ${icon_pngs} ${icon_ico}
    DEPENDS ${icon_pngs}
    COMMENT "Making the Windows icon" VERBATIM)

add_custom_target(korvane_windows_icon DEPENDS ${icon_ico})

configure_file(${windows_src}/korvane-config-tool.rc.in ${windows_out}/${KORVANE_COMMAND_NAME}.rc @ONLY)
target_sources(korvane-config-tool PRIVATE ${windows_out}/${KORVANE_COMMAND_NAME}.rc)
add_dependencies(korvane-config-tool korvane_windows_icon)

# The installer's files are staged in one folder; the licence with Windows line ends.
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${windows_out}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
set(stage ${windows_out}/stage)
set(installer ${CMAKE_BINARY_DIR}/installer/${KORVANE_COMMAND_NAME}-${PROJECT_VERSION}-setup.exe)
add_custom_command(OUTPUT ${installer}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage} ${CMAKE_BINARY_DIR}/installer
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:korvane-config-tool> ${icon_ico}
            ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/libcurl-4.dll
            ${windows_out}/LICENSE.txt ${stage}
    COMMAND ${KORVANE_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${stage} -DOUTFILE=${installer}
            ${windows_src}/korvane-config-tool.nsi
    DEPENDS korvane-config-tool ${icon_ico} ${windows_src}/korvane-config-tool.nsi ${CMAKE_SOURCE_DIR}/LICENSE
    COMMENT "Building the Windows installer" VERBATIM)
add_custom_target(korvane_windows_installer ALL DEPENDS ${installer})
