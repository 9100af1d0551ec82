// The setup program's exit codes: read by the setup script (which picks each
// value out of this file) and by the tests. One value a line, "Name = value,".
#pragma once

enum class ESetupExit : int {
    Done = 0,               // installed, or uninstalled
    Cancelled = 1,          // the user cancelled
    NothingToInstall = 2,   // no host found and no folder named
    FolderNotWritable = 3,  // a plug-in file is in use, a folder or the setup's own files refuse, or a link; nothing changed
    NewerInstalled = 4,     // a newer version is installed: silent setup refuses to go back
    BadOption = 5,          // /FOLDER without /BITS, an unknown bitness, a folder not there, not a full path, or a root
};
