if(WIN32)
    enable_language(RC)
endif()

# kelto_embed(<target> <type> <name> <file>): every module that links <target> carries <file> as the resource that
# platform::ownResource(<type>, <name>) finds.
function(kelto_embed target type name file)
    set(resource ${target}_resource_${type}_${name})
    if(WIN32)
        set(source ${CMAKE_CURRENT_BINARY_DIR}/${resource}.rc)
        set(text "${name} ${type} \"${file}\"\n")
    else()
        set(source ${CMAKE_CURRENT_BINARY_DIR}/${resource}.cpp)
        file(READ ${file} bytes HEX)
        string(REGEX REPLACE ".." "\\\\x\\0" bytes "${bytes}")
        string(CONCAT text "#include \"platform/posix/EmbeddedResource.h\"\n"
                           "using namespace std::literals;\n"
                           "static const platform::posix::EmbeddedResource resource(${type}, ${name}, \"${bytes}\"sv);\n")
    endif()
    file(GENERATE OUTPUT ${source} CONTENT "${text}")
    set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${file})

    # Nothing refers to the object, so the linker would leave it behind if it lay in an archive.
    add_library(${resource} OBJECT ${source})
    target_include_directories(${resource} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE $<TARGET_OBJECTS:${resource}>)
    add_dependencies(${target} ${resource})
endfunction()

# kelto_runs_as_invoker(<program>): without a manifest that names its rights, Windows lets a 32-bit program write where
# it may not, into a private copy of the folder that no host sees.
function(kelto_runs_as_invoker target)
    if(WIN32)
        set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc)
        file(GENERATE OUTPUT ${source} CONTENT "1 24 \"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/AsInvoker.manifest\"\n")
        target_sources(${target} PRIVATE ${source})
    endif()
endfunction()
