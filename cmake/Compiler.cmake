set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
# One folder, so that a Windows program finds the DLL beside it.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# Failed checks name their source file, and need not say where it was built.
add_compile_options(-Wall -Wextra -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(VESSARIL_WERROR)
    add_compile_options(-Werror)
endif()

if(VESSARIL_SANITIZERS)
    add_compile_options(-fsanitize=${VESSARIL_SANITIZERS} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer -O1)
    # Instrumented, the headers of <regex> and Crypto++ set these two warnings off.
    add_compile_options(-Wno-maybe-uninitialized -Wno-tsan)
    add_link_options(-fsanitize=${VESSARIL_SANITIZERS})
endif()

if(WIN32)
    # A host built with Microsoft's compiler aligns its stack to 4 bytes only. Our functions align
    # it again for themselves and for the libraries that they call.
    add_compile_options(-mincoming-stack-boundary=2)
    # Nothing but Windows' own DLLs is needed at run time.
    add_link_options(-static)
endif()
