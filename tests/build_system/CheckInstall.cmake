# cmake -DSOURCE=... -DBUILD=... -P CheckInstall.cmake
# Installs the library and builds the example against the installed package alone.
cmake_minimum_required(VERSION 3.25)

function(run_cmake)
    execute_process(COMMAND ${CMAKE_COMMAND} ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(scratch ${BUILD}/install-check)
file(REMOVE_RECURSE ${scratch})
run_cmake(--install ${BUILD} --prefix ${scratch}/prefix)
run_cmake(-G Ninja -S ${SOURCE}/examples -B ${scratch}/example -DCMAKE_PREFIX_PATH=${scratch}/prefix
          -DCMAKE_CXX_STANDARD=11)
run_cmake(--build ${scratch}/example)
