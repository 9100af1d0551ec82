// Only Adobe's hosts show the plug-in's errorString; every other host gets
// the plug-in's own box. A host taken for Adobe's by mistake leaves its user
// without a word; Adobe's taken for another shows the failure twice.
#include <gtest/gtest.h>

#include <string>

#include "host/host_identity.h"

namespace {

struct HostCase {
    const wchar_t* path;
    EHostFamily family;
};

TEST(HostIdentity, AdobesHostsAreToldByTheirExecutablesName) {
    const HostCase cases[] = {
        {L"C:\\Program Files\\Adobe\\Adobe Photoshop 2025\\Photoshop.exe", EHostFamily::Adobe},
        {L"C:\\Program Files\\Adobe\\Photoshop Elements 2024\\PhotoshopElementsEditor.exe", EHostFamily::Adobe},
        {L"D:\\ps\\PHOTOSHOP.EXE", EHostFamily::Adobe},
        {L"photoshop.exe", EHostFamily::Adobe},
        {L"Z:/build/as_host/Photoshop.exe", EHostFamily::Adobe},
        {L"\\\\?\\C:\\Adobe\\Photoshop.exe", EHostFamily::Adobe},
        // Other hosts, whatever their folder or signature.
        {L"C:\\Program Files\\Adobe\\Photoshop.exe.bak", EHostFamily::Other},
        {L"C:\\Program Files\\Affinity\\Photo 2\\Photo.exe", EHostFamily::Other},
        {L"C:\\Photoshop.exe\\host.exe", EHostFamily::Other},
        {L"C:\\Tools\\NotPhotoshop.exe", EHostFamily::Other},
        {L"C:\\Tools\\Photoshop", EHostFamily::Other},
        {L"C:\\Tools\\PhotoshopElementsOrganizer.exe", EHostFamily::Other},
        // A non-ASCII letter never folds into an ASCII one.
        {L"C:\\Tools\\Photosh\u00F6p.exe", EHostFamily::Other},
        {L"C:\\Tools\\\u0420hotoshop.exe", EHostFamily::Other},
        {L"", EHostFamily::Other},
    };
    for (size_t row = 0; row < sizeof cases / sizeof cases[0]; ++row)
        EXPECT_EQ(HostFamilyOf(cases[row].path), cases[row].family) << "row " << row;
}

// The test program runs as Photoshop.exe: the plug-in it carries writes
// errorString as in Adobe's host, as every other test expects.
TEST(HostIdentity, ThisProgramRunsAsAdobesHost) { EXPECT_EQ(CurrentHostFamily(), EHostFamily::Adobe); }

}  // namespace
