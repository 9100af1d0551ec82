#include "common/file_stream.h"

#include "common/crt_io.h"
#include "common/error.h"

bool CFileStream::Open(const std::string& path, bool create, bool writeOnly) {
    // An open descriptor would be lost, never closed.
    Require(!path.empty() && fd_ == -1);
    int flags = _O_BINARY;
    int permission = 0;
    if (create) {
        flags |= _O_CREAT | _O_TRUNC;
        permission = _S_IREAD | _S_IWRITE;
    }
    flags |= writeOnly ? _O_WRONLY : _O_RDONLY;
    fd_ = _open(path.c_str(), flags, permission);
    return fd_ != -1;
}

bool CFileStream::Read(void* destination, int count) {
    Require(fd_ != -1 && destination != nullptr && count != 0);
    const int got = _read(fd_, destination, static_cast<unsigned>(count));
    return got > 0 && got == count;
}

bool CFileStream::Write(const void* source, int count) {
    Require(fd_ != -1 && source != nullptr && count != 0);
    const int put = _write(fd_, source, static_cast<unsigned>(count));
    return put > 0 && put == count;
}

int CFileStream::GetLength() {
    Require(fd_ != -1);
    const long length = _filelength(fd_);
    return length < 0 ? 0 : static_cast<int>(length);
}

int64_t CFileStream::Remaining() {
    Require(fd_ != -1);
    const long long length = _filelengthi64(fd_);
    const long long position = _telli64(fd_);
    if (length < 0 || position < 0 || position > length) return -1;
    return static_cast<int64_t>(length - position);
}

bool CFileStream::Close() {
    if (fd_ == -1) return true;
    const int rc = _close(fd_);
    fd_ = -1;
    return rc == 0;
}
