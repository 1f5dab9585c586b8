# Defines ZLIB::ZLIB and CryptoPP::CryptoPP.
#
# Crypto++ has to be the static library. The shared one would allocate with the host's `new` what
# we release with our own `delete`, and the other way round.

add_library(CryptoPP::CryptoPP STATIC IMPORTED)

if(WIN32)
    set(CRYPTOPP_LIBRARY ${VESSARIL_WIN32_TOOLS}/lib/libcryptopp.a)
    set(CRYPTOPP_INCLUDE_DIR ${VESSARIL_WIN32_TOOLS}/include)
    if(NOT EXISTS ${CRYPTOPP_LIBRARY})
        message(FATAL_ERROR "There is no Windows build of Crypto++. Run: scripts/setup win32")
    endif()

    # It lies where the cross-compiler looks by itself.
    add_library(ZLIB::ZLIB INTERFACE IMPORTED)
    target_link_libraries(ZLIB::ZLIB INTERFACE z)
else()
    find_library(CRYPTOPP_LIBRARY libcryptopp.a REQUIRED)
    find_path(CRYPTOPP_INCLUDE_DIR cryptopp/cryptlib.h REQUIRED)
    find_package(ZLIB REQUIRED)
    find_package(Threads REQUIRED)
endif()

set_target_properties(CryptoPP::CryptoPP PROPERTIES
    IMPORTED_LOCATION ${CRYPTOPP_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${CRYPTOPP_INCLUDE_DIR})
