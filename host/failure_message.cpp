#include "host/failure_message.h"

namespace {

const char kGap[] = "...";
const size_t kGapLength = sizeof kGap - 1;
// A system reason is a sentence or two; more would crowd out the path.
const size_t kReasonLimit = 120;

// Bytes of the character that starts at `at` (a lead byte at the very end
// stands alone).
size_t CharLength(const std::string& text, size_t at, LeadByteTest isLeadByte) {
    return isLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// Where the file name starts: after the last backslash that is a character.
size_t NameStart(const std::string& path, LeadByteTest isLeadByte) {
    size_t start = 0;
    for (size_t at = 0; at < path.size(); at += CharLength(path, at, isLeadByte))
        if (path[at] == '\\') start = at + 1;
    return start;
}

// The placeholders ^0, ^1 and ^2 filled in; every other byte as it is.
std::string Fill(const std::string& pattern, const std::string* values) {
    std::string text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '^' && i + 1 < pattern.size() && pattern[i + 1] >= '0' && pattern[i + 1] <= '2') {
            text += values[pattern[i + 1] - '0'];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace

std::string CutText(const std::string& text, size_t limit, LeadByteTest isLeadByte) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + CharLength(text, end, isLeadByte);
        if (next > limit) break;
        end = next;
    }
    return text.substr(0, end);
}

std::string ShortenPath(const std::string& path, size_t limit, LeadByteTest isLeadByte) {
    if (path.size() <= limit) return path;
    if (limit <= kGapLength) return CutText(path, limit, isLeadByte);
    // The file name with its separator, or as much of its end as fits.
    const size_t nameStart = NameStart(path, isLeadByte);
    std::string tail = path.substr(nameStart == 0 ? path.size() : nameStart - 1);
    if (tail.size() > limit - kGapLength) tail.clear();
    const std::string head = CutText(path, limit - kGapLength - tail.size(), isLeadByte);
    return head + kGap + tail;
}

std::string ComposeFailureMessage(const std::string& pattern, const CFailure& failure,
                                  const std::string& systemReason, LeadByteTest isLeadByte) {
    std::string values[3] = {std::string(), CutText(failure.detail.empty() ? systemReason : failure.detail,
                                                    kReasonLimit, isLeadByte),
                             CutText(failure.expected, kReasonLimit, isLeadByte)};
    // Room for the path is what the rest leaves.
    const size_t rest = Fill(pattern, values).size();
    const size_t room = rest < kHostMessageLimit ? kHostMessageLimit - rest : 0;
    values[0] = ShortenPath(failure.subject, room, isLeadByte);
    return CutText(Fill(pattern, values), kHostMessageLimit, isLeadByte);
}
