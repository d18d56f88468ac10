option(KELTO_SANDBOX "For tests only: let $KELTO_ROOT name a folder that stands for the machine" OFF)
if(KELTO_BUILD_TESTS AND NOT KELTO_SANDBOX)
    message(FATAL_ERROR "Without KELTO_SANDBOX the tests would change the machine that they run on.")
endif()

add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wa,-mbig-obj>)

# The binaries need no DLL but Windows' own, and export only what they mark.
add_link_options(-static -Wl,--exclude-all-symbols)

if(KELTO_MINGW_CPU STREQUAL i686)
    # 32-bit Windows walks a stack by its frame pointers, and without them every back trace is empty.
    add_compile_options(-fno-omit-frame-pointer)
    # A call to a function under another calling convention than the one it was compiled with fails the link, instead
    # of being bound to it with a warning and then passing its arguments where the function does not look.
    add_link_options(-Wl,--disable-stdcall-fixup)
endif()
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_MODULE_PREFIX "")

set(dependencies ${CMAKE_CURRENT_LIST_DIR}/mingw-dependencies)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dependencies})
execute_process(COMMAND ${dependencies} ${KELTO_MINGW_CPU} OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
list(PREPEND CMAKE_FIND_ROOT_PATH ${prefix})
set(OPENSSL_USE_STATIC_LIBS ON)

# A changed recipe gives a new folder, and CMake would go on using what it once found in the old one.
if(KELTO_MINGW_PREFIX AND NOT KELTO_MINGW_PREFIX STREQUAL prefix)
    get_directory_property(entries CACHE_VARIABLES)
    list(FILTER entries INCLUDE REGEX "^(OPENSSL_|LIB_EAY|SSL_EAY|Poco|GTest_)")
    foreach(entry ${entries})
        unset(${entry} CACHE)
    endforeach()
endif()
set(KELTO_MINGW_PREFIX ${prefix} CACHE INTERNAL "Where the cross-built dependencies lie")
