# Decides whether the native build makes the Linux program `porvik` and its Qt tests: it needs
# Qt 6 Widgets and, for the dialog font, FontForge's Python module and IPA's P Gothic. The
# sanitizer builds leave it out, since Qt's own libraries are not instrumented.
set(PORVIK_UI_FONT_SOURCE /usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf CACHE FILEPATH
    "Japanese TrueType font from which the dialog font is derived")
set(PORVIK_LINUX_PROGRAM OFF)
if(NOT WIN32 AND NOT PORVIK_SANITIZE)
    find_package(Qt6 6.2 QUIET COMPONENTS Widgets Test)
    # Debian's own python3 has the FontForge module, whatever python3 comes first in PATH.
    execute_process(COMMAND /usr/bin/python3 -c "import fontforge"
        RESULT_VARIABLE porvik_fontforge_missing OUTPUT_QUIET ERROR_QUIET)
    if(Qt6Widgets_FOUND AND Qt6Test_FOUND AND NOT porvik_fontforge_missing
            AND EXISTS ${PORVIK_UI_FONT_SOURCE})
        set(PORVIK_LINUX_PROGRAM ON)
    else()
        message(STATUS "porvik (the Linux program) is not built: it needs qt6-base-dev, "
            "python3-fontforge and fonts-ipafont-gothic")
    endif()
endif()
