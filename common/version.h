/* The product's version, the one place it is written: the version resource,
   the About box, the tests and the release script all read it from here.
   Plain preprocessor text, so that the resource compiler takes it too. */
#ifndef LUMIVANE_COMMON_VERSION_H
#define LUMIVANE_COMMON_VERSION_H

/* The build's file name and the name the About box gives it come from the
   build's row of cmake/architectures.txt. */
#include "lumivane_architecture.h"

/* The 64-bit builds (x64 and ARM64) share one version. */
#ifdef _WIN64
#define LUMIVANE_VERSION_MAJOR 1
#define LUMIVANE_VERSION_MINOR 11
#define LUMIVANE_VERSION_TEXT "1.11"
#else
/* "1.01" is major 1, minor 1. */
#define LUMIVANE_VERSION_MAJOR 1
#define LUMIVANE_VERSION_MINOR 1
#define LUMIVANE_VERSION_TEXT "1.01"
#endif

#endif
