# Runs PROGRAM --version and expects "NAME VERSION", the project's version as CMake hands it over.
# Run with -DPROGRAM=<path> -DNAME=<name> -DVERSION=<project version>.
execute_process(COMMAND ${PROGRAM} --version
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --version exited with ${result}: ${errors}")
endif()
if(NOT output STREQUAL "${NAME} ${VERSION}\n")
    message(FATAL_ERROR "${PROGRAM} --version printed \"${output}\", not \"${NAME} ${VERSION}\"")
endif()
