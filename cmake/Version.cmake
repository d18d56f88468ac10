# The one version of the build is project()'s. The header, the catalogue's record of it, the soname, the packages'
# files and the Windows version resources all take it from there.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/include/kelto/version.h @ONLY)

# kelto_version_resource(<target> <description>): a Windows file carries its version where installers, the Explorer
# and support staff read it.
function(kelto_version_resource target description)
    if(NOT WIN32)
        return()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL EXECUTABLE)
        set(file_type 1) # VFT_APP
        set(suffix .exe)
    else()
        set(file_type 2) # VFT_DLL
        set(suffix .dll)
    endif()
    set(numbers ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
    set(source ${PROJECT_BINARY_DIR}/resources/${target}_version.rc)
    # 0x3F is VS_FFI_FILEFLAGSMASK, 0x40004 VOS_NT_WINDOWS32; the strings are in US English and UTF-16 (0x409, 1200).
    file(CONFIGURE OUTPUT ${source} CONTENT [=[
1 VERSIONINFO
FILEVERSION @numbers@
PRODUCTVERSION @numbers@
FILEFLAGSMASK 0x3F
FILEFLAGS 0
FILEOS 0x40004
FILETYPE @file_type@
FILESUBTYPE 0
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904B0"
        BEGIN
            VALUE "CompanyName", "Corvane Software"
            VALUE "FileDescription", "@description@"
            VALUE "FileVersion", "@PROJECT_VERSION@.0"
            VALUE "InternalName", "@target@"
            VALUE "OriginalFilename", "@target@@suffix@"
            VALUE "ProductName", "Kelto"
            VALUE "ProductVersion", "@PROJECT_VERSION@"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200
    END
END
]=] @ONLY)
    target_sources(${target} PRIVATE ${source})
endfunction()
