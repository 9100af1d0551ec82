# The product's sources in two sets, by one rule: a file that calls the
# system is named *_win.cpp, and only such a file includes <windows.h>.
# Everything else is the portable set: the plug-in links it, and the native
# sanitizer and fuzz build (fuzz/) links the very same library.
get_filename_component(LUMIVANE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(LUMIVANE_PORTABLE_SOURCES)
set(LUMIVANE_PLATFORM_SOURCES)
foreach(_folder common convert host launcher workspace plugin)
    file(GLOB _sources CONFIGURE_DEPENDS "${LUMIVANE_ROOT}/${_folder}/*.cpp")
    foreach(_source ${_sources})
        if(_source MATCHES "_win\\.cpp$")
            list(APPEND LUMIVANE_PLATFORM_SOURCES ${_source})
        else()
            list(APPEND LUMIVANE_PORTABLE_SOURCES ${_source})
        endif()
    endforeach()
endforeach()

add_library(lumivane_portable STATIC ${LUMIVANE_PORTABLE_SOURCES})
target_include_directories(lumivane_portable PUBLIC ${LUMIVANE_ROOT})
