// CFileStream: a C runtime file descriptor with all-or-nothing transfers.
// It owns its descriptor: the destructor closes what is still open, so a run
// broken off by an exception leaves no file open behind it.
#pragma once
#include <cstdint>
#include <string>

class CFileStream {
public:
    CFileStream() = default;
    ~CFileStream() { Close(); }
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    // Binary mode always. create: _O_CREAT|_O_TRUNC with read/write permission;
    // writeOnly: _O_WRONLY, else _O_RDONLY. Throws EError for an empty path or
    // when a descriptor is still open.
    bool Open(const std::string& path, bool create, bool writeOnly);
    // True only when exactly count bytes moved. Throws EError when closed,
    // for a null pointer or a count of 0.
    bool Read(void* destination, int count);
    bool Write(const void* source, int count);
    // File length; a failure reads as 0. Throws EError when closed.
    int GetLength();
    // Bytes from the position to the end, in 64 bits in both builds; -1
    // when the system cannot tell. Throws EError when closed.
    int64_t Remaining();
    // True when already closed or the close succeeded; closed afterwards.
    bool Close();
    bool IsOpen() const { return fd_ != -1; }
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
};
