#include "workspace/paths.h"

std::string AddTrailingBackslash(const std::string& path, LeadByteTest isLeadByte) {
    std::string result = path;
    if (!result.empty() && !EndsWithBackslash(result, isLeadByte)) result += '\\';
    return result;
}

std::string RemoveTrailingBackslash(const std::string& path, LeadByteTest isLeadByte) {
    std::string result = path;
    if (EndsWithBackslash(result, isLeadByte)) result.erase(result.size() - 1);
    return result;
}

std::string JoinPath(const std::string& left, const std::string& right, LeadByteTest isLeadByte) {
    return AddTrailingBackslash(left, isLeadByte) + right;
}
