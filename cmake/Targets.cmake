# kelto_layer(<target> <library>...): the sources of the current folder as one static library.
function(kelto_layer target)
    file(GLOB sources CONFIGURE_DEPENDS *.cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC
        ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/Source ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()

# kelto_tests(<target> <library>...): the sources of the current folder as one test program. Every test runs in a
# process of its own. Those in the subfolder posix/ or win32/ are about that system itself.
function(kelto_tests target)
    file(GLOB sources CONFIGURE_DEPENDS *.cpp ${KELTO_SYSTEM}/*.cpp)
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE kelto_test_support ${ARGN})
    target_compile_options(${target} PRIVATE -O0)
    if(NOT CMAKE_CROSSCOMPILING)
        # A test waits for a free slot when several runs share the machine (cmake/slot).
        set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/slot)
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                         PROPERTIES TIMEOUT ${KELTO_TEST_TIMEOUT})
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
