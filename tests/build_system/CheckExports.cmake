# cmake -DLIBRARY=... -DNM=... -DOBJDUMP=... -P CheckExports.cmake
cmake_minimum_required(VERSION 3.25)

if(LIBRARY MATCHES "\\.dll$")
    execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
    if(NOT dump MATCHES "file format pei-i386")
        message(FATAL_ERROR "Not a 32-bit Windows library")
    endif()

    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
    list(FILTER imports EXCLUDE REGEX ": (ADVAPI32|KERNEL32|msvcrt|ntdll|USER32|WS2_32)\\.dll$")
    if(imports)
        message(FATAL_ERROR "Imports that are not Windows' own: ${imports}")
    endif()

    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table(\n\t[^\n]+)+" table "${dump}")
    string(REPLACE "[Ordinal/Name Pointer] Table\n" "" table "${table}\n")
else()
    execute_process(COMMAND ${NM} --dynamic --defined-only ${LIBRARY} OUTPUT_VARIABLE table
                    COMMAND_ERROR_IS_FATAL ANY)
endif()

string(REGEX REPLACE "[^\n]* ([^ \n]+)\n" "\\1;" names "${table}")
list(REMOVE_ITEM names "")
list(SORT names)
set(expected CreateInterface VessarilAPI_Init VessarilAPI_RegisterCallback VessarilAPI_RunCallbacks
    VessarilAPI_Shutdown VessarilAPI_UnregisterCallback)
if(NOT names STREQUAL expected)
    message(FATAL_ERROR "The library exports: ${names}")
endif()
