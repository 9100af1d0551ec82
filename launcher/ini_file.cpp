#include "launcher/ini_file.h"

#include "common/error.h"
#include "common/text.h"

using lumivane::EIniLineKind;

namespace {
const uint32_t kNone = 0xFFFFFFFFu;

// Blanks and tabs at both ends become NULs; returns the first kept character.
char* Trim(char* text) {
    while (IsBlank(*text)) *text++ = '\0';
    char* end = text + StringLength(text);
    while (end > text && IsBlank(end[-1])) *--end = '\0';
    return text;
}

IniEntry ClearedEntry() { return IniEntry{EIniLineKind::Empty, kNone, kNone}; }

bool IsValidEntry(const IniEntry& entry) {
    if (entry.nameOffset == kNone) return false;
    if (entry.kind == EIniLineKind::Section) return true;
    return entry.kind == EIniLineKind::Value && entry.valueOffset != kNone;
}
}  // namespace

CIniFile::CIniFile(CCharacterWalk characterWalk) : walk(characterWalk) {
    for (uint32_t i = 0; i < kMaxEntries; ++i) entries[i] = ClearedEntry();
    Reset();
}

CIniFile::~CIniFile() { Close(); }

void CIniFile::Reset() {
    length = 0;
    count = 0;
    for (uint32_t i = 0; i < kMaxEntries; ++i) entries[i] = ClearedEntry();
    FillBytes(buffer, sizeof buffer, 0);
}

void CIniFile::Close() {
    file.Close();
    Reset();
}

bool CIniFile::Load(const char* path) {
    Require(path != nullptr);
    Close();
    opened = file.Open(path, false, false);
    if (!opened) return false;
    const int fileLength = file.GetLength();
    if (fileLength < 1 || static_cast<uint32_t>(fileLength) > kMaxFileSize) {
        file.Close();
        return false;
    }
    length = static_cast<uint32_t>(fileLength);
    if (!file.Read(buffer, static_cast<int>(length))) {
        file.Close();
        return false;
    }
    buffer[length] = '\0';
    const bool found = Parse();
    file.Close();
    return found;
}

bool CIniFile::Parse() {
    bool found = false;
    uint32_t position = 0;
    while (count < kMaxEntries) {
        // Only CR LF ends a line; text after the last one is never parsed.
        uint32_t end = position;
        while (end + 1 < length && !(buffer[end] == '\r' && buffer[end + 1] == '\n')) ++end;
        if (end + 1 >= length) break;
        buffer[end] = '\0';
        buffer[end + 1] = '\0';
        char* line = buffer + position;

        IniEntry candidate = ClearedEntry();
        char* open = FindChar(line, '[', walk);
        char* close = FindChar(line, ']', walk);
        if (open != nullptr && close != nullptr) {
            *open = ' ';
            *close = ' ';
            candidate.kind = EIniLineKind::Section;
            candidate.nameOffset = static_cast<uint32_t>(Trim(line) - buffer);
        }
        if (!IsValidEntry(candidate)) {
            char* equals = FindChar(line, '=', walk);
            if (equals != nullptr) {
                *equals = '\0';
                candidate.kind = EIniLineKind::Value;
                candidate.nameOffset = static_cast<uint32_t>(Trim(line) - buffer);
                candidate.valueOffset = static_cast<uint32_t>(Trim(equals + 1) - buffer);
            }
        }
        if (IsValidEntry(candidate)) {
            entries[count++] = candidate;
            found = true;
        }
        position = end + 2;
    }
    return found;
}

const char* CIniFile::GetValue(const char* section, const char* key, const char* defaultValue) {
    Require(section != nullptr && key != nullptr);
    Require(length != 0 && count != 0);
    // The walk deliberately runs past later section lines: a key of a later
    // section answers when the named one lacks it.
    bool inSection = false;
    for (uint32_t i = 0; i < count; ++i) {
        const IniEntry& entry = entries[i];
        const bool named = entry.nameOffset < length;
        if (!inSection) {
            if (named && StringsEqual(buffer + entry.nameOffset, section)) inSection = true;
            continue;
        }
        if (named && StringsEqual(buffer + entry.nameOffset, key))
            return entry.valueOffset < length ? buffer + entry.valueOffset : nullptr;
    }
    return defaultValue;
}
