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
/* What the host shows when a run fails for a reason the user can fix: one
   clause each, read after the host's "Could not complete the ... command
   because ". ^0 a path, ^1 a detail or the system's reason, ^2 what was
   expected. */
#define LUMIVANE_FAILURE_SETTINGS_MISSING_ID 16993
#define LUMIVANE_FAILURE_SETTINGS_WITHOUT_FOLDER_ID 16994
#define LUMIVANE_FAILURE_APPLICATION_NOT_STARTED_ID 16995
#define LUMIVANE_FAILURE_WAIT_FAILED_ID 16996
#define LUMIVANE_FAILURE_WORKING_FOLDER_ID 16997
#define LUMIVANE_FAILURE_FOLDER_HELD_ID 16998
#define LUMIVANE_FAILURE_LEFT_OVER_ID 16999
#define LUMIVANE_FAILURE_UNREADABLE_ID 17000
#define LUMIVANE_FAILURE_NOT_WRITTEN_ID 17001
#define LUMIVANE_FAILURE_MISMATCH_ID 17002
#define LUMIVANE_FAILURE_UNSUPPORTED_ID 17003
/* The plug-in's own box where the host shows none of its messages: the
   caption, and the host's own opening that the clause above completes. */
#define LUMIVANE_FAILURE_BOX_CAPTION_ID 17004
#define LUMIVANE_FAILURE_BOX_OPENING_ID 17005
/* The manifest a DLL carries for its own activation context. */
#define LUMIVANE_MANIFEST_ID 2

#endif
