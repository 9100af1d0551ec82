// Which host runs the plug-in, told by the file name of its executable.
// Adobe's hosts show the plug-in's errorString; the others that load
// filters ignore a plug-in's result codes and strings, and their signatures
// cannot tell them apart (they report Adobe's), so the plug-in must tell
// their users itself.
#pragma once
#include <cstdint>
#include <string>

enum class EHostFamily : uint8_t {
    Adobe,  // shows errorString after its own "Could not complete ..."
    Other,  // shows nothing of the plug-in's: the plug-in shows its own box
};

// The family of the executable at `path` (a full path or a bare name; either
// separator), by its last component compared without regard to case.
EHostFamily HostFamilyOf(const std::wstring& path);

// The family of this process's executable.
EHostFamily CurrentHostFamily();
