# Deployment values: set when the tool is built, never written into the source.
#
# KORVANE_SERVICE_BASE_URL  base address of the maker's firmware service. The tool
#                           proper accepts only an https address ending in "/".
#                           The default is a placeholder on a reserved domain until
#                           the maker sets the real one.
set(KORVANE_SERVICE_BASE_URL "https://firmware.korvane.example/" CACHE STRING
    "Base address of the firmware service (https, ends in /)")
set(KORVANE_SUPPORT_PAGE_URL "https://www.korvane.example/support" CACHE STRING
    "The maker's support page")
set(KORVANE_CHANGELOG_PAGE_URL "https://www.korvane.example/firmware-changelog" CACHE STRING
    "The firmware changelog page")
set(KORVANE_BOOTLOADER_PAGE_URL "https://www.korvane.example/bootloader-upgrade" CACHE STRING
    "The bootloader upgrade instructions page")
# The usage report opens with a fixed name/value pair agreed with the service
# (28 letters and digits each). It is a key: keep the real one out of the sources
# and logs; pass it when configuring a release build.
set(KORVANE_REPORT_KEY_NAME "k0rvaneUsageReportKeyName000" CACHE STRING
    "Name of the usage report's fixed first parameter (28 letters and digits)")
set(KORVANE_REPORT_KEY_VALUE "0000000000000000000000000000" CACHE STRING
    "Value of the usage report's fixed first parameter (28 letters and digits)")

if(NOT KORVANE_SERVICE_BASE_URL MATCHES "^https://.*/$")
    message(FATAL_ERROR "KORVANE_SERVICE_BASE_URL must be an https address ending in /")
endif()
foreach(part KORVANE_REPORT_KEY_NAME KORVANE_REPORT_KEY_VALUE)
    if(NOT ${part} MATCHES "^[A-Za-z0-9]+$")
        message(FATAL_ERROR "${part} must be letters and digits")
    endif()
    string(LENGTH "${${part}}" len)
    if(NOT len EQUAL 28)
        message(FATAL_ERROR "${part} must be 28 characters long")
    endif()
endforeach()
