# kelto_layer(<target> <library>...): the sources of the current folder as one static library.
function(kelto_layer target)
    file(GLOB sources CONFIGURE_DEPENDS *.cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC
        ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/Source ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/include)
    target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()

# kelto_tests(<target> [LONG <filter>] <library>...): the sources of the current folder as one test program. Every
# test runs in a process of its own. Those in the subfolder posix/ or win32/ are about that system itself. The tests
# that the gtest filter after LONG names take minutes each under Wine and the sanitizers: ctest starts them first, so
# that no core waits on one of them at the end, also in a build folder that has no record of the tests' times yet.
function(kelto_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "LONG" "")
    file(GLOB sources CONFIGURE_DEPENDS *.cpp ${KELTO_SYSTEM}/*.cpp)
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE kelto_test_support ${arg_UNPARSED_ARGUMENTS})
    target_compile_options(${target} PRIVATE -O0)
    if(NOT CMAKE_CROSSCOMPILING)
        # A test waits for a free slot when several runs share the machine (cmake/slot).
        set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/slot)
    endif()
    set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES)
    if(arg_LONG)
        gtest_discover_tests(${target} ${discovery} TEST_FILTER "${arg_LONG}"
                             PROPERTIES TIMEOUT ${KELTO_TEST_TIMEOUT} COST 1000)
        gtest_discover_tests(${target} ${discovery} TEST_FILTER "-${arg_LONG}" PROPERTIES TIMEOUT ${KELTO_TEST_TIMEOUT})
    else()
        gtest_discover_tests(${target} ${discovery} PROPERTIES TIMEOUT ${KELTO_TEST_TIMEOUT})
    endif()
endfunction()

# Only a test that hangs reaches it. Under Wine every file call and every started program costs several times as much,
# and so does every memory access under the thread sanitizer, and the tests that fail each file call in turn take
# minutes.
if(CMAKE_CROSSCOMPILING_EMULATOR OR KELTO_SANITIZE MATCHES thread)
    set(KELTO_TEST_TIMEOUT 1800)
else()
    set(KELTO_TEST_TIMEOUT 600)
endif()

if(WIN32)
    set(KELTO_SYSTEM win32)
else()
    set(KELTO_SYSTEM posix)
endif()
