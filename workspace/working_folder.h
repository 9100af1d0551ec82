// The private working folder in the user's temp folder and the names of the
// files exchanged with the application.
#pragma once
#include <string>
#include <vector>

extern const char kWorkingFolderName[];  // "lumivanefilter"
extern const char kProductName[];        // "Lumivane Studio"
extern const char kJobFileName[];        // "Data.lif"

// folder = temp folder + "lumivanefilter" (no trailing backslash); creates it
// when missing; when it existed and cleanup is set, deletes its plain files.
bool PrepareWorkingFolder(std::string& folder, bool cleanup);
std::vector<std::string> ListFolderFiles(const std::string& folder);
void DeleteFolderFiles(const std::string& folder);  // throws EError if empty
bool IsFileNameChar(char c);
std::string SanitizeFileName(const std::string& text);
std::string GetFileStem();
