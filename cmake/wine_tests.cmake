# Test binaries are Windows programs run under Wine, one CTest entry each.
enable_testing()

set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The table's Wine: the system's, or one unpacked into the build tree (whose
# prefix is its own: a prefix belongs to one Wine).
get_filename_component(LUMIVANE_BUILD_ROOT "${CMAKE_BINARY_DIR}/.." ABSOLUTE)
if(IS_ABSOLUTE "${LUMIVANE_WINE_ROW}")
    set(_wine "${LUMIVANE_WINE_ROW}")
    set(_default_prefix "${LUMIVANE_BUILD_ROOT}/wineprefix")
else()
    set(_wine "${LUMIVANE_BUILD_ROOT}/${LUMIVANE_WINE_ROW}")
    set(_default_prefix "${LUMIVANE_BUILD_ROOT}/wineprefix-${LUMIVANE_ARCH}")
endif()
set(LUMIVANE_WINE "${_wine}" CACHE FILEPATH "Wine loader for this architecture")
# Locks guard what a prefix holds (the profile's plugin.ini, the setup's
# machine): the trees that share one share their locks, a prefix of its own
# has locks of its own, so its tests run beside the others'.
if(IS_ABSOLUTE "${LUMIVANE_WINE_ROW}")
    set(LUMIVANE_LOCK_SUFFIX "")
else()
    set(LUMIVANE_LOCK_SUFFIX "@${LUMIVANE_ARCH}")
endif()
set(LUMIVANE_WINEPREFIX "${_default_prefix}" CACHE PATH "Private Wine prefix of the test run")
# What every Wine a test starts runs with: the test run's prefix, quiet, no
# debugger and no menu entries. One override entry: CTest splits at ";".
# What one case may take, start-up included: a 32-bit program may start
# emulated, in about a minute.
set(LUMIVANE_CASE_LIMIT 300 CACHE STRING "Seconds one test case may run before it is stopped")
# Debian's own: a Python of the user's (pyenv, say) adds its start-up to every test.
find_program(LUMIVANE_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(LUMIVANE_PYTHON NAMES python3)
set(LUMIVANE_WINE_ENVIRONMENT "WINEPREFIX=${LUMIVANE_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=winedbg.exe,winemenubuilder.exe=d")

# lumivane_add_test(NAME name SOURCES ... [LIBRARIES ...] [LOCKS ...] [TIMEOUT s] [CASE_LIMIT s]
#                   [DEPENDS_ON targets] [WRAPPER command ...] [ARGS ...] [OWN_NAME])
# Builds test_<name>.exe with GoogleTest and registers "<arch>.<name>"; a
# WRAPPER command prepares what the test needs and then runs Wine with the
# program and ARGS. TIMEOUT bounds the whole program, CASE_LIMIT each of its
# cases (tests/support/case_limit.py): a stuck case fails on its own, named.
# The plug-in tells hosts apart by their executable's name, and a test
# program is the host of the plug-in it loads: it runs as a copy named
# Photoshop.exe, Adobe's host, unless OWN_NAME keeps its own name (a host
# that shows none of the plug-in's messages).
function(lumivane_add_test)
    cmake_parse_arguments(T "OWN_NAME" "NAME;TIMEOUT;CASE_LIMIT" "SOURCES;LIBRARIES;LOCKS;DEPENDS_ON;WRAPPER;ARGS" ${ARGN})
    set(target test_${T_NAME})
    # Test programs carry the plug-in's resources, so strings and dialogs load from them.
    add_executable(${target} ${T_SOURCES} ${LUMIVANE_RESOURCES})
    target_link_libraries(${target} PRIVATE lumivane_test_support ${T_LIBRARIES} gtest ${LUMIVANE_STATIC_LINK})
    if(T_DEPENDS_ON)
        add_dependencies(${target} ${T_DEPENDS_ON})
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 600)
    endif()
    if(NOT T_CASE_LIMIT)
        set(T_CASE_LIMIT ${LUMIVANE_CASE_LIMIT})
    endif()
    # Built under that name, not copied: no program of the test's own name
    # is left to be started by mistake as another host.
    if(NOT T_OWN_NAME)
        set_target_properties(${target} PROPERTIES OUTPUT_NAME Photoshop
            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/as_host_${T_NAME})
    endif()
    add_test(NAME ${LUMIVANE_ARCH}.${T_NAME}
        COMMAND ${LUMIVANE_PYTHON} ${CMAKE_SOURCE_DIR}/tests/support/case_limit.py ${T_CASE_LIMIT} ${T_WRAPPER} ${LUMIVANE_WINE} $<TARGET_FILE:${target}> ${T_ARGS})
    # LUMIVANE_TEST_NAME keeps each program's private folders apart, whatever it runs as.
    set_tests_properties(${LUMIVANE_ARCH}.${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "${LUMIVANE_WINE_ENVIRONMENT};LUMIVANE_ARCH=${LUMIVANE_ARCH};LUMIVANE_BUILD_DIR=${CMAKE_BINARY_DIR};LUMIVANE_TEST_NAME=${target};LUMIVANE_HELPER_DIR=${LUMIVANE_BUILD_ROOT}/${LUMIVANE_HELPER_ARCH};LUMIVANE_HELPER_PLUGIN=${LUMIVANE_HELPER_FILE}")
    # Programs that may run emulated start first.
    set_tests_properties(${LUMIVANE_ARCH}.${T_NAME} PROPERTIES COST ${LUMIVANE_TEST_COST})
    if(T_LOCKS)
        list(TRANSFORM T_LOCKS APPEND "${LUMIVANE_LOCK_SUFFIX}")
        set_tests_properties(${LUMIVANE_ARCH}.${T_NAME} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
    endif()
endfunction()
