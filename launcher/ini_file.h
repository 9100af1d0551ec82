// CIniFile: fixed-capacity reader for the application's plugin.ini. The whole
// file (at most 1022 bytes) is cut in place into at most 16 entries; lines
// end in CR LF, names are case-sensitive, there is no comment syntax.
// Lines are read by characters of the ANSI code page: a '[' or ']' that is
// the second byte of a two-byte character in a value makes no section.
#pragma once
#include <cstdint>

#include "common/file_stream.h"
#include "common/text.h"

namespace lumivane {
// What one line of plugin.ini holds.
enum class EIniLineKind : int32_t { Empty = 0, Section = 1, Value = 2 };
}  // namespace lumivane

struct IniEntry {
    lumivane::EIniLineKind kind;
    uint32_t nameOffset;   // 0xFFFFFFFF for none
    uint32_t valueOffset;  // 0xFFFFFFFF for none
};

class CIniFile {
public:
    static const uint32_t kMaxEntries = 16;
    static const uint32_t kBufferSize = 1024;
    static const uint32_t kMaxFileSize = 1022;

    explicit CIniFile(CCharacterWalk characterWalk = AnsiCharacterWalk());
    ~CIniFile();
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    bool Load(const char* path);
    // Whether the last Load opened the file, whatever it then found in it.
    bool FileOpened() const { return opened; }
    // Pointer into the buffer, or defaultValue (which may be null).
    const char* GetValue(const char* section, const char* key, const char* defaultValue);
    void Close();

    uint32_t GetCount() const { return count; }

private:
    void Reset();
    bool Parse();

    CCharacterWalk walk;
    CFileStream file;
    bool opened = false;
    uint32_t length;
    uint32_t count;
    IniEntry entries[kMaxEntries];
    char buffer[kBufferSize];
};
