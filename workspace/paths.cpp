/*
 * Adds, strips and joins on a trailing backslash, each deciding through EndsWithBackslash with the
 * given character walk.
 */
#include "workspace/paths.h"

// An empty path stays empty rather than becoming a lone backslash, so joining onto an empty left
// yields the right part alone.
std::string AddTrailingBackslash(const std::string& path, CCharacterWalk walk) {
    std::string result = path;
    if (!result.empty() && !EndsWithBackslash(result, walk)) result += '\\';
    return result;
}

std::string RemoveTrailingBackslash(const std::string& path, CCharacterWalk walk) {
    std::string result = path;
    if (EndsWithBackslash(result, walk)) result.erase(result.size() - 1);
    return result;
}

std::string JoinPath(const std::string& left, const std::string& right, CCharacterWalk walk) {
    return AddTrailingBackslash(left, walk) + right;
}
