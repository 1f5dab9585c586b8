# Settles the daemon's public key. Sets DAEMON_PUBLIC_KEY to its upper-case hexadecimal text, and
# DEVELOPMENT_PRIVATE_KEY to the file with the other half when the pair was made here.

set(VESSARIL_DAEMON_PUBLIC_KEY "" CACHE STRING
    "The daemon's 2048-bit RSA public key as hexadecimal DER; empty for a development key")

function(vessaril_run_openssl)
    find_program(OPENSSL_PROGRAM openssl REQUIRED)
    execute_process(COMMAND ${OPENSSL_PROGRAM} ${ARGN} ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

if(VESSARIL_DAEMON_PUBLIC_KEY STREQUAL "")
    set(DEVELOPMENT_PRIVATE_KEY ${PROJECT_BINARY_DIR}/development-key.pem)
    set(public_key_file ${PROJECT_BINARY_DIR}/development-key.pub.der)
    if(NOT EXISTS ${DEVELOPMENT_PRIVATE_KEY})
        vessaril_run_openssl(genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048
                             -out ${DEVELOPMENT_PRIVATE_KEY})
    endif()
    vessaril_run_openssl(pkey -in ${DEVELOPMENT_PRIVATE_KEY} -pubout -outform DER
                         -out ${public_key_file})
    file(READ ${public_key_file} DAEMON_PUBLIC_KEY HEX)
    message(STATUS "VESSARIL_DAEMON_PUBLIC_KEY is not set: using the development key pair "
                   "${DEVELOPMENT_PRIVATE_KEY}. This build can talk to the stand-in daemon only.")
else()
    set(DAEMON_PUBLIC_KEY "${VESSARIL_DAEMON_PUBLIC_KEY}")
endif()
string(TOUPPER "${DAEMON_PUBLIC_KEY}" DAEMON_PUBLIC_KEY)

# With the size and the exponent fixed, the DER encoding is fixed too, but for the modulus: an odd
# number with its top bit set.
string(REPEAT "[0-9A-F]" 510 middle_digits)
set(modulus "0282010100[89A-F]${middle_digits}[13579BDF]")
set(rsa "300D06092A864886F70D0101010500")
if(NOT DAEMON_PUBLIC_KEY MATCHES "^30820120${rsa}0382010D0030820108${modulus}020111$" AND
   NOT DAEMON_PUBLIC_KEY MATCHES "^30820122${rsa}0382010F003082010A${modulus}0203010001$")
    string(LENGTH "${DAEMON_PUBLIC_KEY}" length)
    message(FATAL_ERROR
        "VESSARIL_DAEMON_PUBLIC_KEY is no usable key. It must be the hexadecimal text of a "
        "2048-bit RSA public key in DER form (X.509 SubjectPublicKeyInfo): 584 characters with "
        "the exponent 17, or 588 with 65537. The text given has ${length} characters. The README "
        "shows how to make it.")
endif()
