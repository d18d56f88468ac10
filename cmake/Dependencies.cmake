find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)

# Poco's package looks for its own dependencies with modules that lie beside it.
find_path(KELTO_POCO_MODULES FindPCRE.cmake PATH_SUFFIXES lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/Poco PATHS /usr)
if(KELTO_POCO_MODULES)
    list(APPEND CMAKE_MODULE_PATH ${KELTO_POCO_MODULES})
endif()
find_package(Poco 1.11 REQUIRED Foundation XML Net NetSSL Data DataSQLite)
