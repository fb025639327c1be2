# The packages a user installs, made by CPack with the project's version: on Linux
# porvik_<version>_amd64.deb (porvik and porvik-cli, the udev rule, the desktop entry, the icons
# and the dialog font), on Windows Porvik-<version>-win64.zip (Porvik.exe, PorvikDemo.exe,
# porvik-cli.exe, the README and the licence texts). scripts/package.sh builds both.
include(GNUInstallDirs)

set(PORVIK_PACKAGE_MAINTAINER "" CACHE STRING
    "The .deb's Maintainer: a name and an address, as in \"Name <name@example.org>\"")

# Licence texts sit in LICENSES/ under their SPDX identifiers: IPA.txt is the dialog font's, the
# one other the program's own.
file(GLOB program_licenses RELATIVE ${PROJECT_SOURCE_DIR}/LICENSES
    ${PROJECT_SOURCE_DIR}/LICENSES/*.txt)
list(REMOVE_ITEM program_licenses IPA.txt)
set(package_facts_missing "")
list(LENGTH program_licenses program_license_count)
if(program_license_count EQUAL 1)
    string(REGEX REPLACE "\\.txt$" "" PORVIK_LICENSE "${program_licenses}")
    set(program_license_file ${PROJECT_SOURCE_DIR}/LICENSES/${program_licenses})
else()
    string(APPEND package_facts_missing "\n  - the program's own licence: LICENSES/ must hold its "
        "text as <SPDX identifier>.txt beside the font's IPA.txt (it holds "
        "${program_license_count} such files)")
endif()
if(NOT WIN32 AND NOT PORVIK_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
    string(APPEND package_facts_missing "\n  - who maintains the .deb: set PORVIK_PACKAGE_MAINTAINER "
        "to \"Name <address>\" (now \"${PORVIK_PACKAGE_MAINTAINER}\")")
endif()
if(NOT WIN32 AND NOT PORVIK_LINUX_PROGRAM)
    string(APPEND package_facts_missing "\n  - the Linux program porvik, which this build leaves out "
        "(see the configure messages)")
endif()
if(package_facts_missing)
    message(FATAL_ERROR "The packages cannot be made; the project does not state:"
        "${package_facts_missing}")
endif()

set(CPACK_PACKAGE_NAME porvik)
set(CPACK_PACKAGE_VENDOR "The Porvik developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
    # The MinGW-w64 runtime and winpthreads are linked into the programs; their notices come with
    # them, as the toolchain's Debian package states them.
    set(PORVIK_MINGW_RUNTIME_NOTICES /usr/share/doc/mingw-w64-x86-64-dev/copyright CACHE FILEPATH
        "The copyright and licence notices of the MinGW-w64 runtime linked into the programs")
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
    install(FILES ${program_license_file} DESTINATION LICENSES)
    install(FILES ${PORVIK_MINGW_RUNTIME_NOTICES} DESTINATION LICENSES
        RENAME mingw-w64-runtime.txt)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME Porvik-${PROJECT_VERSION}-win64)
    include(CPack)
    return()
endif()

# ---- The .deb ----
# A licence text as the body of a machine-readable copyright file's License paragraph.
function(porvik_dep5_text file out)
    file(READ ${file} text)
    string(REGEX REPLACE "\n+$" "" text "${text}")
    # Twice, for blank lines that follow each other.
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n" "\n " text "${text}")
    set(${out} " ${text}" PARENT_SCOPE)
endfunction()
porvik_dep5_text(${program_license_file} PORVIK_LICENSE_TEXT)
porvik_dep5_text(${PROJECT_SOURCE_DIR}/LICENSES/IPA.txt PORVIK_IPA_LICENSE_TEXT)
set(package_doc ${PROJECT_BINARY_DIR}/package-doc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/copyright.in ${package_doc}/copyright @ONLY)

# A native package's changelog, dated by SOURCE_DATE_EPOCH when it is set (scripts/package.sh
# sets the last commit's date).
string(TIMESTAMP PORVIK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/changelog.in ${package_doc}/changelog @ONLY)
add_custom_command(OUTPUT ${package_doc}/changelog.gz
    COMMAND gzip -9 -n -c ${package_doc}/changelog > ${package_doc}/changelog.gz
    DEPENDS ${package_doc}/changelog)
add_custom_target(porvik_package_changelog ALL DEPENDS ${package_doc}/changelog.gz)
install(FILES ${package_doc}/copyright ${package_doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/porvik)

# Each program's manual page, made from its --help and --version.
find_program(HELP2MAN help2man REQUIRED)
set(manual_pages "")
set(porvik_purpose "dialog for a PIC18F14K50 USB HID I/O board")
set(porvik-cli_purpose "drive PIC18F14K50 USB HID I/O boards from a shell")
foreach(program porvik porvik-cli)
    set(page ${package_doc}/${program}.1.gz)
    # porvik answers --help on Qt's offscreen platform, where there is no display.
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${HELP2MAN} --no-info "--name=${${program}_purpose}"
            --output=${package_doc}/${program}.1 $<TARGET_FILE:${program}>
        COMMAND gzip -9 -n -f ${package_doc}/${program}.1
        DEPENDS ${program}
        COMMENT "Writing the manual page of ${program}")
    list(APPEND manual_pages ${page})
endforeach()
add_custom_target(porvik_manual_pages ALL DEPENDS ${manual_pages})
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PORVIK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/linux/postinst ${PROJECT_SOURCE_DIR}/packaging/linux/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "dialog and command line for a PIC18F14K50 USB HID I/O board
Porvik finds a PIC18F14K50 board that enumerates as the USB HID device
04D8:003F and, from one dialog, sets the direction, pull-ups and output
levels of its pins, reads its inputs, reads an analogue channel once or
continuously, shows and records the readings as a trend, and sends the
board into its bootloader. porvik-cli lists the boards present and runs
the same commands from a shell or a script.

A udev rule gives the user at the seat access to the board.")
include(CPack)
