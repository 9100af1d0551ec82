/*
 * Defines the names shared with the application and builds one run's file names from the sanitized
 * product name. MakeRunFiles joins each name onto the folder and rejects the whole set when any
 * path would not fit.
 */
#include "workspace/working_folder.h"

#include "workspace/paths.h"

const char kWorkingFolderName[] = "lumivanefilter";
const char kProductName[] = "Lumivane Studio";
const char kJobFileName[] = "Data.lif";
const char kLockFileName[] = "Lumivane_Studio.lock";
const char kApplicationRecordName[] = "Lumivane_Studio.pid";

namespace {
// The space is absent, so "Lumivane Studio" becomes "Lumivane_Studio".
const char kFileNameChars[] = "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ0123456789+-()_";
const char kProcessedSuffix[] = "_Processed";

const size_t kPathLimit = 260;  // MAX_PATH, with its NUL

// With that stem this gives "Lumivane_Studio.ppm" or "Lumivane_Studio_Processed.ppm"; an empty
// stem gives the bare extension without a dot.
std::string BuildImageName(const char* extension, bool processed) {
    std::string name = GetFileStem();
    if (!name.empty()) {
        if (processed) name += kProcessedSuffix;
        name += '.';
    }
    return name + extension;
}

// Strictly below the limit, leaving room for the NUL.
bool Fits(const std::string& path) { return path.size() < kPathLimit; }
}  // namespace

bool IsFileNameChar(char c) {
    // The table's terminating NUL must not count as allowed.
    if (c == '\0') return false;
    for (const char* allowed = kFileNameChars; *allowed != '\0'; ++allowed)
        if (*allowed == c) return true;
    return false;
}

std::string SanitizeFileName(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (!IsFileNameChar(c)) c = '_';
    return result;
}

std::string GetFileStem() { return SanitizeFileName(kProductName); }

bool MakeRunFiles(const std::string& folder, const char* extension, RunFiles& files) {
    // Reset first, so a null extension leaves every field empty.
    files = RunFiles();
    if (extension == nullptr) return false;
    files.folder = folder;
    files.exchangeImageName = BuildImageName(extension, false);
    files.processedImageName = BuildImageName(extension, true);
    files.exchangeImagePath = JoinPath(folder, files.exchangeImageName);
    files.processedImagePath = JoinPath(folder, files.processedImageName);
    files.jobFilePath = JoinPath(folder, kJobFileName);
    files.applicationRecordPath = JoinPath(folder, kApplicationRecordName);
    if (Fits(files.exchangeImagePath) && Fits(files.processedImagePath) && Fits(files.jobFilePath) &&
        Fits(files.applicationRecordPath))
        return true;
    // Cleared again, so no partial set reaches the caller.
    files = RunFiles();
    return false;
}
