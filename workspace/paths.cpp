#include "workspace/paths.h"

#include "common/text.h"

std::string AddTrailingBackslash(const std::string& path) {
    std::string result = path;
    if (!result.empty() && !EndsWithBackslash(result)) result += '\\';
    return result;
}

std::string RemoveTrailingBackslash(const std::string& path) {
    std::string result = path;
    if (!result.empty() && EndsWithBackslash(result)) result.erase(result.size() - 1);
    return result;
}

std::string JoinPath(const std::string& left, const std::string& right) {
    return AddTrailingBackslash(left) + right;
}
