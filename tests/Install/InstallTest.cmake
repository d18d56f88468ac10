# cmake -DSOURCE=<folder> -DBUILD=<folder> -DSANDBOX=<folder> -P InstallTest.cmake
macro(run)
    execute_process(COMMAND ${ARGV} OUTPUT_VARIABLE output ECHO_OUTPUT_VARIABLE COMMAND_ERROR_IS_FATAL ANY)
endmacro()

file(REMOVE_RECURSE ${SANDBOX})
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${SANDBOX}/prefix)
run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/user -B ${SANDBOX}/user -G Ninja
    -DCMAKE_PREFIX_PATH=${SANDBOX}/prefix)
run(${CMAKE_COMMAND} --build ${SANDBOX}/user)

# Only the enumerator beside the installed library can tell of this host.
file(COPY ${SOURCE}/samples/machine DESTINATION ${SANDBOX})
set(ENV{KELTO_ROOT} ${SANDBOX}/machine)
unset(ENV{KELTO_CONFIG_HOST})
run(${SANDBOX}/prefix/bin/keltoctl products)
file(REMOVE_RECURSE ${SANDBOX})
if(NOT output MATCHES "Brontel 2020")
    message(FATAL_ERROR "The installed keltoctl found no host.")
endif()
