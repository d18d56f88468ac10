# cmake -DBINARIES=<files> -DCPU=<i686|x86_64> -DOBJDUMP=<objdump> -P CheckImports.cmake
# Fails unless each file is a Windows image for that processor, and needs no DLL but Windows' own and the library.
set(allowed "advapi32|bcrypt|crypt32|iphlpapi|kernel32|mpr|msvcrt|ole32|shell32|user32|version|ws2_32|keltocorelibrary")
set(format_i686 pei-i386)
set(format_x86_64 pei-x86-64)

foreach(binary ${BINARIES})
    execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
    if(NOT text MATCHES "file format ${format_${CPU}}\n")
        message(FATAL_ERROR "${binary} is not a Windows image for ${CPU}.")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" needed "${text}")
    list(TRANSFORM needed TOLOWER)
    list(TRANSFORM needed REPLACE ".* " "")
    list(FILTER needed EXCLUDE REGEX "^(${allowed})\\.dll$")
    if(needed)
        message(FATAL_ERROR "${binary} needs what Windows does not have: ${needed}")
    endif()
endforeach()
