# Configures the build folder again, as every scripts/run and scripts/test does, and checks that
# the build then has nothing to do.
#   cmake -DBUILD_DIR=<build folder> -P nothing_to_rebuild.cmake
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the build folder does not build")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${BUILD_DIR} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring again failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} -- -n -d explain
    OUTPUT_VARIABLE out ERROR_VARIABLE explain)
if(NOT out MATCHES "no work to do")
    message(FATAL_ERROR "a build after configuring again would do work:\n${explain}${out}")
endif()
