// The C runtime's low-level descriptor I/O. On Windows it is the runtime's
// own; elsewhere (native sanitizer and fuzz builds) a thin POSIX stand-in.
#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define _O_BINARY 0
#define _O_CREAT O_CREAT
#define _O_TRUNC O_TRUNC
#define _O_WRONLY O_WRONLY
#define _O_RDONLY O_RDONLY
#define _S_IREAD S_IRUSR
#define _S_IWRITE S_IWUSR

inline int _open(const char* path, int flags, int mode) { return open(path, flags, mode); }
inline int _read(int fd, void* buffer, unsigned count) { return static_cast<int>(read(fd, buffer, count)); }
inline int _write(int fd, const void* buffer, unsigned count) { return static_cast<int>(write(fd, buffer, count)); }
inline int _close(int fd) { return close(fd); }
inline long _filelength(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1L;
}
inline long long _filelengthi64(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1LL;
}
inline long long _telli64(int fd) { return static_cast<long long>(lseek(fd, 0, SEEK_CUR)); }
#endif
