// Path helpers over narrow (ANSI) strings; the backslash is the only
// separator. The system queries fill 260-byte buffers.
#pragma once
#include <string>

std::string AddTrailingBackslash(const std::string& path);
std::string RemoveTrailingBackslash(const std::string& path);  // one backslash at most
std::string JoinPath(const std::string& left, const std::string& right);
bool GetTempFolder(std::string& path);     // GetTempPathA, with trailing backslash
bool GetProfileFolder(std::string& path);  // SHGetFolderPathA(CSIDL_PROFILE), with backslash
bool FolderExists(const std::string& path);  // any entry counts; throws EError if empty
bool CreateFolder(const std::string& path);  // last level only; throws EError if empty
// Any entry: file, folder, or one whose absence cannot be shown (access
// denied on its parent) counts. Throws EError if empty.
bool PathExists(const std::string& path);
