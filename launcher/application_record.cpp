/*
 * Keeps the record of a started application as one text line, "<process id> <creation time>"
 * followed by CR LF. FormatApplicationRecord and ParseApplicationRecord turn a record into that
 * text and back. WriteApplicationRecord and ReadApplicationRecord move that text to and from a
 * file through CFileStream. The parse accepts only decimal digits, one blank and the closing CR
 * LF.
 */
#include "launcher/application_record.h"

#include "common/file_stream.h"
#include "common/text.h"

namespace {

const char kLineEnd[] = "\r\n";

// Digits only, no leading zero, no overflow of `limit`, not zero.
bool ParseNumber(const std::string& text, uint64_t limit, uint64_t& value) {
    // UINT64_MAX has 20 digits, so longer text must overflow. Rejecting a leading '0' also rejects
    // "0" itself, so zero never parses.
    if (text.empty() || text.size() > 20 || text[0] == '0') return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // value * 10 + digit stays within limit only if value <= (limit - digit) / 10. For
        // "4294967296" against UINT32_MAX, value 429496729 with digit 6 exceeds 4294967289 / 10 =
        // 429496728, so the text is refused.
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

}  // namespace

std::string FormatApplicationRecord(const ApplicationRecord& record) {
    return std::to_string(record.processId) + " " + std::to_string(record.creationTime) + kLineEnd;
}

bool ParseApplicationRecord(const std::string& text, ApplicationRecord& record) {
    record = ApplicationRecord();
    const std::string lineEnd = kLineEnd;
    // The text must be longer than CR LF and end with it, so "\r\n" alone, or a line without CR
    // LF, fails.
    if (text.size() <= lineEnd.size() || text.compare(text.size() - lineEnd.size(), lineEnd.size(), lineEnd) != 0)
        return false;
    const std::string line = text.substr(0, text.size() - lineEnd.size());
    // Only the first blank splits the line. A second blank stays in the time part and fails its
    // digit check there.
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) return false;
    uint64_t processId = 0, creationTime = 0;
    if (!ParseNumber(line.substr(0, blank), UINT32_MAX, processId) ||
        !ParseNumber(line.substr(blank + 1), UINT64_MAX, creationTime))
        return false;
    record.processId = static_cast<uint32_t>(processId);
    record.creationTime = creationTime;
    return true;
}

bool WriteApplicationRecord(const std::string& path, const ApplicationRecord& record) {
    const std::string text = FormatApplicationRecord(record);
    CFileStream file;
    if (!file.Open(path, true, true)) return false;
    const bool written = file.Write(text.data(), static_cast<int>(text.size()));
    // The file is closed even after a failed write, and success needs both the write and the
    // close.
    return file.Close() && written;
}

bool ReadApplicationRecord(const std::string& path, ApplicationRecord& record) {
    record = ApplicationRecord();
    CFileStream file;
    if (!file.Open(path, false, false)) return false;
    const int length = file.GetLength();
    // Only lengths from 1 to kApplicationRecordMaxSize are read, so the fixed buffer always holds
    // the whole file.
    if (length <= 0 || length > kApplicationRecordMaxSize) return false;
    char text[kApplicationRecordMaxSize];
    FillBytes(text, sizeof text, 0);
    if (!file.Read(text, length)) return false;
    return ParseApplicationRecord(std::string(text, static_cast<size_t>(length)), record);
}
