# What is shipped. A user's project says find_package(Kelto) and links to Kelto::KeltoCoreLibrary.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(companions KeltoQbkSign KeltoRelaykoCmd KeltoEscalatedPrivilegeServer)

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
install(DIRECTORY include/kelto TYPE INCLUDE)

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/Kelto)
write_basic_package_version_file(KeltoConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(EXPORT Kelto NAMESPACE Kelto:: FILE KeltoConfig.cmake DESTINATION ${package_folder})
install(FILES ${PROJECT_BINARY_DIR}/KeltoConfigVersion.cmake DESTINATION ${package_folder})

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
