/* The product's version, the one place it is written: the version resource,
   the About box, the tests and the release script all read it from here.
   Plain preprocessor text, so that the resource compiler takes it too. */
#ifndef LUMIVANE_COMMON_VERSION_H
#define LUMIVANE_COMMON_VERSION_H

#ifdef _WIN64
#define LUMIVANE_VERSION_MAJOR 1
#define LUMIVANE_VERSION_MINOR 11
#define LUMIVANE_VERSION_TEXT "1.11"
#define LUMIVANE_BUILD_TEXT "64-Bit"
#define LUMIVANE_FILE_NAME "LumivaneFilter_x64.8bf"
#else
/* "1.01" is major 1, minor 1. */
#define LUMIVANE_VERSION_MAJOR 1
#define LUMIVANE_VERSION_MINOR 1
#define LUMIVANE_VERSION_TEXT "1.01"
#define LUMIVANE_BUILD_TEXT "32-Bit"
#define LUMIVANE_FILE_NAME "LumivaneFilter_x86.8bf"
#endif

#endif
