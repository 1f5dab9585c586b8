# cmake -DSOURCE=... -DBUILD=... -P CheckKeySetting.cmake
# Gives keys made by OpenSSL, and damaged ones, to the check of VESSARIL_DAEMON_PUBLIC_KEY.
cmake_minimum_required(VERSION 3.25)

function(make_key result bits exponent)
    execute_process(
        COMMAND openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:${bits}
                -pkeyopt rsa_keygen_pubexp:${exponent}
        COMMAND openssl pkey -pubout -outform DER -out ${BUILD}/key-check.der
        ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(READ ${BUILD}/key-check.der key HEX)
    set(${result} ${key} PARENT_SCOPE)
endfunction()

function(expect complaint key)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DVESSARIL_DAEMON_PUBLIC_KEY=${key} -P ${SOURCE}/cmake/DaemonKey.cmake
        ERROR_VARIABLE said)
    if(NOT said MATCHES "${complaint}")
        message(FATAL_ERROR "For the key ${key} the check said: ${said}")
    endif()
endfunction()

make_key(exponent_17 2048 17)
make_key(exponent_65537 2048 65537)
make_key(exponent_3 2048 3)
make_key(small 1024 65537)
string(REPEAT "A" 584 right_length)
string(REGEX REPLACE "^(........).(.*)" "\\1x\\2" not_hexadecimal ${exponent_17})

expect("^$" ${exponent_17})
expect("^$" ${exponent_65537})
foreach(key ${exponent_3} ${small} ${right_length} ${not_hexadecimal} ${exponent_17}00)
    expect("is no usable key" ${key})
endforeach()
