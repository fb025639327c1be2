# The packages a user installs, made by CPack from the build's own programs with the project's
# version: from the native build porvik_<version>_amd64.deb (porvik and porvik-cli, the udev rule,
# the desktop entry, the icons and the dialog font), from the Windows build
# Porvik-<version>-win64.zip (Porvik.exe, PorvikDemo.exe, porvik-cli.exe, the README and the
# licence texts). scripts/package.sh makes both, and the Windows installer from the zip's
# programs (packaging/windows/).
#
# A package takes the install component "programs" and one of its own, "deb" or "zip", which
# `cmake --install` leaves out; the udev rule of a local install (component "udev_rule") goes to
# /etc, the package's to /usr/lib.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME porvik)
set(CPACK_PACKAGE_VENDOR "The Porvik developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_STRIP_FILES ON)
# The package takes the programs as the build made them: scripts/package.sh builds the target
# porvik_package_files first, and CPack's install step builds nothing more (by default it would
# build every target, the tests' too).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# No licence has been granted for the program: its files say so, in both packages.
set(porvik_rights_file ${PROJECT_SOURCE_DIR}/LICENSES/LicenseRef-Porvik-AllRightsReserved.txt)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME Porvik-${PROJECT_VERSION}-win64)
    set(CPACK_INSTALL_CMAKE_PROJECTS
        "${PROJECT_BINARY_DIR};Porvik;programs;/" "${PROJECT_BINARY_DIR};Porvik;zip;/")
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
    # The programs link the MinGW-w64 runtime and GCC's runtime statically (and no DLL of
    # either): their terms come with them.
    install(FILES ${porvik_rights_file}
        ${PROJECT_SOURCE_DIR}/LICENSES/mingw-w64-runtime.txt
        ${PROJECT_SOURCE_DIR}/LICENSES/gcc-runtime.txt
        DESTINATION LICENSES COMPONENT zip EXCLUDE_FROM_ALL)
    add_custom_target(porvik_package_files DEPENDS Porvik PorvikDemo porvik-cli)
    include(CPack)
    return()
endif()

# ---- The .deb ----
set(PORVIK_PACKAGE_MAINTAINER "Porvik developers <porvik@example.org>" CACHE STRING
    "The .deb's Maintainer, \"Name <address>\": whoever publishes the package sets it")

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};Porvik;programs;/" "${PROJECT_BINARY_DIR};Porvik;deb;/")
set(package_doc ${PROJECT_BINARY_DIR}/package-doc)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/70-porvik.rules
    DESTINATION lib/udev/rules.d COMPONENT deb EXCLUDE_FROM_ALL)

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
porvik_dep5_text(${porvik_rights_file} PORVIK_RIGHTS_TEXT)
porvik_dep5_text(${PROJECT_SOURCE_DIR}/LICENSES/IPA.txt PORVIK_IPA_LICENSE_TEXT)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/copyright.in ${package_doc}/copyright @ONLY)

# A native package's changelog and the release in the AppStream metadata, dated by
# SOURCE_DATE_EPOCH when it is set (scripts/package.sh sets the last commit's date).
string(TIMESTAMP PORVIK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP PORVIK_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/changelog.in ${package_doc}/changelog @ONLY)

# What software centres and shells read, installed with the programs: the AppStream metadata
# (under the component's id, as AppStream wants it named) and porvik-cli's bash completion, where
# bash-completion looks for a command's completion when it is first completed.
set(porvik_appstream_id org.example.porvik)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/porvik.metainfo.xml.in
    ${package_doc}/${porvik_appstream_id}.metainfo.xml @ONLY)
install(FILES ${package_doc}/${porvik_appstream_id}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/porvik-cli.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME porvik-cli
    COMPONENT programs)
add_custom_command(OUTPUT ${package_doc}/changelog.gz
    COMMAND gzip -9 -n -c ${package_doc}/changelog > ${package_doc}/changelog.gz
    DEPENDS ${package_doc}/changelog)
install(FILES ${package_doc}/copyright ${package_doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/porvik COMPONENT deb EXCLUDE_FROM_ALL)

# Each program's manual page, made from its --help and --version.
set(manual_pages "")
set(porvik_purpose "dialog for a PIC18F14K50 USB HID I/O board")
set(porvik-cli_purpose "drive PIC18F14K50 USB HID I/O boards from a shell")
foreach(program porvik porvik-cli)
    set(page ${package_doc}/${program}.1.gz)
    # porvik answers --help on Qt's offscreen platform, where there is no display.
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            help2man --no-info "--name=${${program}_purpose}"
            --output=${package_doc}/${program}.1 $<TARGET_FILE:${program}>
        COMMAND gzip -9 -n -f ${package_doc}/${program}.1
        DEPENDS ${program}
        COMMENT "Writing the manual page of ${program}")
    list(APPEND manual_pages ${page})
endforeach()
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT deb EXCLUDE_FROM_ALL)
add_custom_target(porvik_package_files DEPENDS ${package_doc}/changelog.gz ${manual_pages})
add_dependencies(porvik_package_files porvik porvik-cli porvik_ui_font porvik_icon_theme)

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
