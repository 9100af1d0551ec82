// CFileStream: a C runtime file descriptor with all-or-nothing transfers.
// It lives inside larger plain records, so it has no constructor or
// destructor: owners set fd to -1 and call Close themselves.
#pragma once
#include <string>

struct CFileStream {
    int fd;  // -1 when closed

    // Binary mode always. create: _O_CREAT|_O_TRUNC with read/write permission;
    // writeOnly: _O_WRONLY, else _O_RDONLY. Throws EError for an empty path.
    bool Open(const std::string& path, bool create, bool writeOnly);
    // True only when exactly count bytes moved. Throws EError when closed,
    // for a null pointer or a count of 0.
    bool Read(void* destination, int count);
    bool Write(const void* source, int count);
    // File length; a failure reads as 0. Throws EError when closed.
    int GetLength();
    // True when already closed or the close succeeded; fd is -1 afterwards.
    bool Close();
    bool IsOpen() const { return fd != -1; }
};
