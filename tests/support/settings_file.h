// The profile's plugin.ini, which every test program of both builds shares
// (tests that write it hold the "profile" lock): what stood there before a
// test is put back afterwards.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class CSavedSettings {
public:
    CSavedSettings();  // keeps the file and makes its folder
    ~CSavedSettings();  // puts the file back, or takes it away
    CSavedSettings(const CSavedSettings&) = delete;
    CSavedSettings& operator=(const CSavedSettings&) = delete;

    static std::string Folder();  // without trailing backslash
    static std::string Path();
    // The text of a file naming the folder of the application, as the
    // application's setup writes it; and that file written in the profile.
    static std::string ApplicationFolderText(const std::string& folder);
    static bool WriteApplicationFolder(const std::string& folder);

private:
    bool hadFolder_ = false;
    bool hadFile_ = false;
    std::vector<uint8_t> saved_;
};

}  // namespace testing_support
