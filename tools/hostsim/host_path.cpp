/*
 * Turns a path that starts with '/' into the DOS path that Wine's kernel32 export gives for it. It
 * returns the input unchanged whenever that export, its answer or the conversion is missing.
 */
#include "tools/hostsim/host_path.h"

#include <windows.h>

namespace hostsim {

std::string HostPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    typedef WCHAR*(CDECL * ToDos)(const char*);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    ToDos toDos = kernel ? reinterpret_cast<ToDos>(
                               reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")))
                         : nullptr;
    if (toDos == nullptr) return path;
    WCHAR* dos = toDos(path.c_str());
    if (dos == nullptr) return path;
    char narrow[MAX_PATH * 4] = {};
    WideCharToMultiByte(CP_ACP, 0, dos, -1, narrow, sizeof narrow, nullptr, nullptr);
    HeapFree(GetProcessHeap(), 0, dos);
    // A conversion that produced no characters falls back to the path as typed.
    return narrow[0] ? std::string(narrow) : path;
}

}  // namespace hostsim
