# Cross-compile for Windows on Arm with zig's clang (scripts/setup installs
# it from npm into <build>/arm64-kit). Debian has no aarch64 MinGW-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(LUMIVANE_ARCH arm64)

# CMake's own checks run this file again in a scratch folder: the kit is
# handed to them, not found again from there.
if(NOT LUMIVANE_ARM64_KIT)
    if(DEFINED ENV{LUMIVANE_ARM64_KIT})
        set(_kit "$ENV{LUMIVANE_ARM64_KIT}")
    else()
        get_filename_component(_kit "${CMAKE_BINARY_DIR}/../arm64-kit" ABSOLUTE)
    endif()
    set(LUMIVANE_ARM64_KIT "${_kit}" CACHE PATH "What scripts/setup unpacked for the ARM64 build")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LUMIVANE_ARM64_KIT)
set(_zig "${LUMIVANE_ARM64_KIT}/zig/bin/zig")
if(NOT EXISTS "${_zig}")
    message(FATAL_ERROR "No zig at ${_zig}: run scripts/setup")
endif()

# zig builds its C++ runtime once per optimisation mode, which takes many
# minutes: every compile and link, CMake's own checks included, asks for
# the same one (-O2; a later -O3 is the same mode), and nothing asks zig to
# strip (the link is stripped afterwards).
# The wrappers name this source tree's scripts: they live in the build
# folder, not in the kit, which other checkouts may share.
set(_bin "${CMAKE_BINARY_DIR}/zig-bin")
file(MAKE_DIRECTORY "${_bin}")
foreach(_tool cc c++)
    file(WRITE "${_bin}/aarch64-w64-mingw32-${_tool}"
        "#!/bin/sh\nexport ZIG_GLOBAL_CACHE_DIR=\"\${ZIG_GLOBAL_CACHE_DIR:-\$HOME/.cache/lumivane-zig}\"\n"
        "exec '${_zig}' ${_tool} -target aarch64-windows-gnu -O2 \"$@\"\n")
endforeach()
foreach(_tool ar ranlib)
    file(WRITE "${_bin}/aarch64-w64-mingw32-${_tool}" "#!/bin/sh\nexec '${_zig}' ${_tool} \"$@\"\n")
endforeach()
file(WRITE "${_bin}/aarch64-w64-mingw32-windres"
    "#!/bin/sh\nexec '${CMAKE_CURRENT_LIST_DIR}/arm64_windres.sh' \"$@\"\n")
file(GLOB _tools "${_bin}/*")
file(CHMOD ${_tools} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CMAKE_C_COMPILER "${_bin}/aarch64-w64-mingw32-cc")
set(CMAKE_CXX_COMPILER "${_bin}/aarch64-w64-mingw32-c++")
set(CMAKE_RC_COMPILER "${_bin}/aarch64-w64-mingw32-windres")
set(CMAKE_AR "${_bin}/aarch64-w64-mingw32-ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${_bin}/aarch64-w64-mingw32-ranlib" CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# zig's lld takes no --no-insert-timestamp: the time stamps are zeroed after
# the link (cmake/pe_finish.py), which also strips where asked.
set(LUMIVANE_LINK_REPRODUCIBLE "")
set(LUMIVANE_LINK_STRIP "")
set(LUMIVANE_PE_FINISH "${CMAKE_CURRENT_LIST_DIR}/pe_finish.py")
set(LUMIVANE_STRIP llvm-strip-14)
