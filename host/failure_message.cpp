#include "host/failure_message.h"

#include "host/alerts.h"

namespace {

const char kGap[] = "...";
const size_t kGapLength = sizeof kGap - 1;
// A system reason is a sentence or two; more would crowd out the path.
const size_t kReasonLimit = 120;

// Where the file name starts: after the last backslash that is a character.
size_t NameStart(const std::string& path, CCharacterWalk walk) {
    size_t start = 0;
    for (size_t at = 0; at < path.size(); at += CharacterSize(path.data() + at, path.size() - at, walk))
        if (path[at] == '\\') start = at + 1;
    return start;
}

// The placeholders ^0, ^1 and ^2 filled in, uncut: the composition measures it.
std::string Fill(const std::string& pattern, const std::string* values) {
    return ReplacePlaceholders(pattern, values[0], values[1], values[2], std::string::npos);
}

}  // namespace

std::string CutText(const std::string& text, size_t limit, CCharacterWalk walk) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + CharacterSize(text.data() + end, text.size() - end, walk);
        if (next > limit) break;
        end = next;
    }
    return text.substr(0, end);
}

std::string ShortenPath(const std::string& path, size_t limit, CCharacterWalk walk) {
    if (path.size() <= limit) return path;
    if (limit <= kGapLength) return CutText(path, limit, walk);
    // The file name with its separator, or as much of its end as fits.
    const size_t nameStart = NameStart(path, walk);
    std::string tail = path.substr(nameStart == 0 ? path.size() : nameStart - 1);
    if (tail.size() > limit - kGapLength) tail.clear();
    const std::string head = CutText(path, limit - kGapLength - tail.size(), walk);
    return head + kGap + tail;
}

std::string FillSystemInserts(const std::string& reason, const std::string& subject, CCharacterWalk walk) {
    const std::string name = subject.substr(NameStart(subject, walk));
    std::string filled;
    for (size_t at = 0; at < reason.size();) {
        const size_t size = CharacterSize(reason.data() + at, reason.size() - at, walk);
        if (size == 1 && reason[at] == '%' && at + 1 < reason.size()) {
            const char next = reason[at + 1];
            if (next == '1' && (at + 2 == reason.size() || reason[at + 2] < '0' || reason[at + 2] > '9')) {
                filled += name.empty() ? std::string("the file") : name;
                at += 2;
                continue;
            }
            if (next >= '0' && next <= '9') return std::string();
        }
        filled.append(reason, at, size);
        at += size;
    }
    return filled;
}

std::string ComposeFailureMessage(const std::string& pattern, const CFailure& failure,
                                  const std::string& systemReason, CCharacterWalk walk) {
    std::string values[3] = {std::string(), CutText(failure.detail.empty() ? systemReason : failure.detail,
                                                    kReasonLimit, walk),
                             CutText(failure.expected, kReasonLimit, walk)};
    // Room for the path is what the rest leaves.
    const size_t rest = Fill(pattern, values).size();
    const size_t room = rest < kHostMessageLimit ? kHostMessageLimit - rest : 0;
    values[0] = ShortenPath(failure.subject, room, walk);
    return CutText(Fill(pattern, values), kHostMessageLimit, walk);
}
