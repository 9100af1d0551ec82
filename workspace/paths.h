// Path helpers over narrow (ANSI) strings; the backslash is the only
// separator, and a 0x5C that ends a two-byte character is none.
// The system queries fill 260-byte buffers.
#pragma once
#include <string>

#include "common/text.h"

std::string AddTrailingBackslash(const std::string& path, CCharacterWalk walk = AnsiCharacterWalk());
// One backslash at most.
std::string RemoveTrailingBackslash(const std::string& path, CCharacterWalk walk = AnsiCharacterWalk());
std::string JoinPath(const std::string& left, const std::string& right, CCharacterWalk walk = AnsiCharacterWalk());
// The user's folders as narrow paths that name them, with trailing backslash.
// A folder the ANSI code page cannot spell is given by its short (8.3) form.
bool GetTempFolder(std::string& path);     // GetTempPathW
bool GetProfileFolder(std::string& path);  // SHGetFolderPathW(CSIDL_PROFILE)

// The short form of an existing path (GetShortPathNameW); false when it has none.
using ShortFormQuery = bool (*)(const std::wstring& path, std::wstring& shortForm);
bool QueryShortForm(const std::wstring& path, std::wstring& shortForm);
// A folder as the system gave it, in the narrow form the plug-in can use: its
// ANSI text when that converts back unchanged, else its short form when that
// does. The text must stay below 260 bytes; a trailing backslash is added.
// False, with the path empty, when neither form serves.
bool NarrowFolder(const std::wstring& folder, ShortFormQuery shortForm, std::string& path);
bool FolderExists(const std::string& path);  // any entry counts; throws EError if empty
bool CreateFolder(const std::string& path);  // last level only; throws EError if empty
// Any entry: file, folder, or one whose absence cannot be shown (access
// denied on its parent) counts. Throws EError if empty.
bool PathExists(const std::string& path);
