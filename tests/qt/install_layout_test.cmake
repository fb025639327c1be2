# Installs the build into a scratch folder and checks that each piece lands where a Linux
# desktop looks for it. Run with -DBUILD=<build folder> -DSTAGE=<scratch folder>.
file(REMOVE_RECURSE ${STAGE})
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
        ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr/local
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path IN ITEMS
        usr/local/bin/porvik
        usr/local/bin/porvik-cli
        usr/local/share/porvik/porvik-ui-gothic.ttf
        usr/local/share/applications/porvik.desktop
        usr/local/share/metainfo/org.example.porvik.metainfo.xml
        usr/local/share/bash-completion/completions/porvik-cli
        usr/local/share/icons/hicolor/16x16/apps/porvik.png
        usr/local/share/icons/hicolor/48x48/apps/porvik.png
        usr/local/share/icons/hicolor/256x256/apps/porvik.png
        etc/udev/rules.d/70-porvik.rules)
    if(NOT EXISTS ${STAGE}/${path})
        message(FATAL_ERROR "not installed: /${path}")
    endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})
