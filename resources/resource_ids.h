/* Resource ids, shared by the resource scripts and the code that loads them.
   Plain preprocessor text, so that the resource compiler takes it too. */
#ifndef LUMIVANE_RESOURCES_RESOURCE_IDS_H
#define LUMIVANE_RESOURCES_RESOURCE_IDS_H

/* The property list the host reads to list the plug-in. */
#define LUMIVANE_PIPL_ID 16000
/* The About dialog and its text control. */
#define LUMIVANE_ABOUT_DIALOG_ID 16000
#define LUMIVANE_ABOUT_TEXT_ID 3
/* The alert shown when the host lacks a callback the plug-in needs. */
#define LUMIVANE_VERSION_ALERT_STRING_ID 16992
/* The manifest a DLL carries for its own activation context. */
#define LUMIVANE_MANIFEST_ID 2

#endif
