# What is shipped. A user's project says find_package(Kelto) and links to Kelto::KeltoCoreLibrary, or asks pkg-config
# for "kelto".
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(companions KeltoQbkSign KeltoRelaykoCmd KeltoEscalatedPrivilegeServer)

kelto_version_resource(KeltoCoreLibrary "Kelto, the library of the extension manager")
kelto_version_resource(KeltoQbkSign "Kelto, check of a package's signature")
kelto_version_resource(KeltoRelaykoCmd "Kelto, lister of the installed hosts")
kelto_version_resource(KeltoEscalatedPrivilegeServer "Kelto, file operations with raised rights")
kelto_version_resource(keltoctl "Kelto on the command line")
kelto_version_resource(example_install "Kelto, an example that installs a package")

if(KELTO_SANDBOX)
    install(CODE "message(FATAL_ERROR \"A build with KELTO_SANDBOX is for tests only, and is not installed.\")")
endif()

# The library looks for its companions in its own folder.
if(WIN32)
    set(library_folder ${CMAKE_INSTALL_BINDIR})
else()
    set(library_folder ${CMAKE_INSTALL_LIBDIR}/kelto)
    file(RELATIVE_PATH from_programs /${CMAKE_INSTALL_BINDIR} /${library_folder})
    set_target_properties(keltoctl PROPERTIES INSTALL_RPATH $ORIGIN/${from_programs})
endif()

install(TARGETS KeltoCoreLibrary EXPORT Kelto RUNTIME DESTINATION ${library_folder} LIBRARY DESTINATION ${library_folder}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS ${companions} RUNTIME DESTINATION ${library_folder} LIBRARY DESTINATION ${library_folder}
        ARCHIVE EXCLUDE_FROM_ALL)
install(TARGETS keltoctl)
install(DIRECTORY include/kelto ${PROJECT_BINARY_DIR}/include/kelto TYPE INCLUDE)

# The Windows files go without their debug sections and symbols, a third of their size; each has them in a file of
# its own beside it, which it names, where a debugger finds them.
if(WIN32)
    foreach(target KeltoCoreLibrary ${companions} keltoctl)
        install(CODE "
            set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\")
            execute_process(COMMAND ${CMAKE_OBJCOPY} --only-keep-debug \${file} \${file}.debug COMMAND_ERROR_IS_FATAL ANY)
            execute_process(COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=\${file}.debug \${file}
                            COMMAND_ERROR_IS_FATAL ANY)
            message(STATUS \"Installing: \${file}.debug\")")
    endforeach()
endif()

# The package's targets. On Windows the files that must lie beside the library come with it as the shared libraries
# that it needs at run time, so that $<TARGET_RUNTIME_DLLS> copies them beside a program that links to it: without
# the signature library every install fails, and without the programs no host is found.
set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/Kelto)
if(WIN32)
    set(KELTO_COMPANION_FILES)
    foreach(target ${companions})
        list(APPEND KELTO_COMPANION_FILES $<TARGET_FILE_NAME:${target}>)
    endforeach()
endif()
file(RELATIVE_PATH KELTO_PACKAGE_TO_LIBRARY /${package_folder} /${library_folder})
write_basic_package_version_file(KeltoConfigVersion.cmake COMPATIBILITY SameMajorVersion)
file(CONFIGURE OUTPUT KeltoConfig.cmake.in CONTENT [=[
# The installed Kelto: the target Kelto::KeltoCoreLibrary and, on Windows, the files that lie beside it.
include(${CMAKE_CURRENT_LIST_DIR}/KeltoTargets.cmake)
foreach(companion @KELTO_COMPANION_FILES@)
    get_filename_component(name ${companion} NAME_WE)
    if(NOT TARGET Kelto::${name})
        add_library(Kelto::${name} SHARED IMPORTED)
        set_target_properties(Kelto::${name} PROPERTIES
            IMPORTED_LOCATION ${CMAKE_CURRENT_LIST_DIR}/@KELTO_PACKAGE_TO_LIBRARY@/${companion})
        set_property(TARGET Kelto::KeltoCoreLibrary APPEND PROPERTY IMPORTED_LINK_DEPENDENT_LIBRARIES Kelto::${name})
    endif()
endforeach()
]=] @ONLY)
file(GENERATE OUTPUT KeltoConfig.cmake INPUT ${PROJECT_BINARY_DIR}/KeltoConfig.cmake.in)
install(EXPORT Kelto NAMESPACE Kelto:: FILE KeltoTargets.cmake DESTINATION ${package_folder})
install(FILES ${PROJECT_BINARY_DIR}/KeltoConfig.cmake ${PROJECT_BINARY_DIR}/KeltoConfigVersion.cmake
        DESTINATION ${package_folder})

# For pkg-config, with paths from its own folder, so that the prefix can move.
set(pc_folder ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH KELTO_PC_TO_PREFIX /${pc_folder} /)
string(REGEX REPLACE "/$" "" KELTO_PC_TO_PREFIX ${KELTO_PC_TO_PREFIX})
if(WIN32)
    set(KELTO_PC_LIBS "-L\${prefix}/${CMAKE_INSTALL_LIBDIR} -lKeltoCoreLibrary")
else()
    # The library lies in a folder of its own, beside its programs, where the loader does not look by itself.
    set(KELTO_PC_LIBS "-L\${prefix}/${library_folder} -Wl,-rpath,\${prefix}/${library_folder} -lKeltoCoreLibrary")
endif()
file(CONFIGURE OUTPUT kelto.pc CONTENT [=[
prefix=${pcfiledir}/@KELTO_PC_TO_PREFIX@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: Kelto
Description: Installs and manages the extension packages of host applications
Version: @PROJECT_VERSION@
Cflags: -I${includedir}
Libs: @KELTO_PC_LIBS@
]=] @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kelto.pc DESTINATION ${pc_folder})

# The product is built without its tests, so the build itself reads the headers of what it ships.
if(WIN32)
    set(shipped KeltoCoreLibrary keltoctl ${companions})
    list(TRANSFORM shipped REPLACE ".+" "$<TARGET_FILE:\\0>" OUTPUT_VARIABLE files)
    add_custom_target(check_binaries ALL
        COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:KeltoCoreLibrary> -DHEADERS=${PROJECT_SOURCE_DIR}/include/kelto
                -DOBJDUMP=${CMAKE_OBJDUMP} -P ${CMAKE_CURRENT_LIST_DIR}/CheckExports.cmake
        COMMAND ${CMAKE_COMMAND} "-DBINARIES=${files}" -DCPU=${KELTO_MINGW_CPU} -DOBJDUMP=${CMAKE_OBJDUMP}
                -P ${CMAKE_CURRENT_LIST_DIR}/CheckImports.cmake
        DEPENDS ${shipped} COMMENT "Checking the exports and imports of the binaries" VERBATIM)
endif()
