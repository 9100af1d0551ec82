; Checks on paths, in the setup and in the uninstaller alike. Included by
; setup.nsi; uses its variables $Probe, $Verdict, $Linked and $Identity.

!define FILE_ATTRIBUTE_REPARSE_POINT 0x400

!macro PathChecks UN
; $Verdict 1 when $Probe is a full path: "X:\..." below a drive's root, or
; "\\server\share...", free of what the system would read against a current
; folder, as a pattern, or where the option parser cut a value short.
Function ${UN}CheckFullPath
    Push $0
    Push $1
    StrCpy $Verdict 0
    StrCpy $0 $Probe 2
    ${If} $0 == "\\"
        Call ${UN}CheckShareRoot
    ${Else}
        StrCpy $0 $Probe 2 1
        StrCpy $1 $Probe "" 3
        ${If} $0 == ":\"
        ${AndIf} $1 != ""
            StrCpy $1 $Probe 1
            Call ${UN}CheckDriveLetter
        ${EndIf}
    ${EndIf}
    StrCpy $0 0
    ${Do}
        StrCpy $1 $Probe 1 $0
        ${If} $1 == ""
            ${Break}
        ${EndIf}
        ${If} $1 == "/"
        ${OrIf} $1 == "*"
        ${OrIf} $1 == "?"
        ${OrIf} $1 == '"'
        ${OrIf} $1 == "<"
        ${OrIf} $1 == ">"
        ${OrIf} $1 == "|"
            StrCpy $Verdict 0
        ${EndIf}
        ${If} $1 == ":"
        ${AndIf} $0 != 1
            StrCpy $Verdict 0
        ${EndIf}
        IntOp $0 $0 + 1
    ${Loop}
    Pop $1
    Pop $0
FunctionEnd

; $1 a drive letter: $Verdict 1. StrCmp ignores case.
Function ${UN}CheckDriveLetter
    Push $0
    Push $2
    StrCpy $0 0
    ${Do}
        StrCpy $2 "ABCDEFGHIJKLMNOPQRSTUVWXYZ" 1 $0
        ${If} $2 == ""
            ${Break}
        ${EndIf}
        ${If} $2 == $1
            StrCpy $Verdict 1
            ${Break}
        ${EndIf}
        IntOp $0 $0 + 1
    ${Loop}
    Pop $2
    Pop $0
FunctionEnd

; "\\server\share": $Verdict 1; the device forms "\\?\" and "\\.\" are not.
Function ${UN}CheckShareRoot
    Push $0
    Push $1
    StrCpy $0 $Probe 1 2
    ${If} $0 == "\"
    ${OrIf} $0 == "?"
    ${OrIf} $0 == "."
    ${OrIf} $0 == ""
        Pop $1
        Pop $0
        Return
    ${EndIf}
    StrCpy $0 3
    ${Do}
        StrCpy $1 $Probe 1 $0
        ${If} $1 == ""
        ${OrIf} $1 == "\"
            ${Break}
        ${EndIf}
        IntOp $0 $0 + 1
    ${Loop}
    IntOp $0 $0 + 1
    StrCpy $1 $Probe 1 $0
    ${If} $1 != ""
    ${AndIf} $1 != "\"
        StrCpy $Verdict 1
    ${EndIf}
    Pop $1
    Pop $0
FunctionEnd

; $Linked: $Probe, or the first folder above it, that is a junction or a
; symbolic link (a write or delete through one lands where its maker chose),
; else empty.
Function ${UN}FindLink
    Push $0
    Push $1
    StrCpy $Linked ""
    StrCpy $0 $Probe
    ${Do}
        System::Call 'kernel32::GetFileAttributesW(w r0) i .r1'
        ${If} $1 != -1
            IntOp $1 $1 & ${FILE_ATTRIBUTE_REPARSE_POINT}
            ${If} $1 != 0
                StrCpy $Linked $0
                ${Break}
            ${EndIf}
        ${EndIf}
        ${GetParent} $0 $1
        StrLen $0 $1
        ${If} $0 <= 2  ; "C:" or "\\server": a root, not a link
            ${Break}
        ${EndIf}
        StrCpy $0 $1
    ${Loop}
    Pop $1
    Pop $0
FunctionEnd
!macroend
!insertmacro PathChecks ""
!insertmacro PathChecks "un."

; $Verdict 1 when record line $Probe may be acted on: a full path to a file
; named as a setup names one of the builds, nothing else.
!macro IsBuildFile NAME FILE MACHINE OPTION LABEL SOURCE
    StrCmpS $0 "${FILE}" 0 +2
        StrCpy $Verdict 1
!macroend

!macro CheckRecordLine UN
Function ${UN}CheckRecordLine
    Call ${UN}CheckFullPath
    ${If} $Verdict == 1
        Push $0
        ${GetFileName} $Probe $0
        StrCpy $Verdict 0
        !insertmacro LumivaneBuilds IsBuildFile
        Pop $0
    ${EndIf}
FunctionEnd
!macroend
!insertmacro CheckRecordLine ""
!insertmacro CheckRecordLine "un."

; $Verdict 1 when folder $Probe is a full path (CheckFullPath, on what was
; given) that lies below the root of its drive or share once it is read as
; the system reads it: ".", ".." and repeated backslashes resolved, so that
; "C:\.", "C:\\\" and "C:\x\.." are the root they name. $Probe is left in
; that spelling, without a trailing backslash: the one listed and recorded.
Function CheckFolderPath
    Call CheckFullPath
    ${If} $Verdict != 1
        Return
    ${EndIf}
    Push $0
    Push $1
    Push $2
    StrCpy $0 $Probe
    System::Call 'kernel32::GetFullPathNameW(w r0, i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r2'
    ${If} $2 == 0
    ${OrIf} $2 >= ${NSIS_MAX_STRLEN}
        StrCpy $Verdict 0
    ${Else}
        StrCpy $Probe $1
        Call CheckBelowRoot
        StrCpy $1 $Probe 1 -1
        ${If} $1 == "\"
            StrCpy $Probe $Probe -1
        ${EndIf}
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Moves $0 past the name at $0 in $Probe, onto the backslash after it.
!macro SkipName
    ${Do}
        StrCpy $1 $Probe 1 $0
        ${If} $1 == ""
        ${OrIf} $1 == "\"
            ${Break}
        ${EndIf}
        IntOp $0 $0 + 1
    ${Loop}
!macroend

; $Verdict 1 when $Probe, a full path as GetFullPathName spells it, names
; something below "X:\" or "\\server\share\".
Function CheckBelowRoot
    Push $0
    Push $1
    StrCpy $Verdict 0
    StrCpy $0 $Probe 2
    ${If} $0 == "\\"
        StrCpy $0 2
        !insertmacro SkipName  ; the server
        IntOp $0 $0 + 1
        !insertmacro SkipName  ; the share
        IntOp $0 $0 + 1
    ${Else}
        StrCpy $0 3
    ${EndIf}
    StrCpy $1 $Probe "" $0
    ${If} $1 != ""
        StrCpy $Verdict 1
    ${EndIf}
    Pop $1
    Pop $0
FunctionEnd

; $Identity: what tells folder $Probe apart from every other, whatever its
; spelling (another case, a short name, a link to it): the volume and file
; index; its name where the system cannot tell.
Function FolderIdentity
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    StrCpy $Identity $Probe
    StrCpy $1 $Probe
    ; FILE_FLAG_BACKUP_SEMANTICS opens a folder; no access is asked for.
    System::Call 'kernel32::CreateFileW(w r1, i 0, i 7, p 0, i 3, i 0x02000000, p 0) p .r0'
    ${If} $0 != -1
    ${AndIf} $0 != 0
        System::Alloc 52  ; BY_HANDLE_FILE_INFORMATION
        Pop $1
        System::Call 'kernel32::GetFileInformationByHandle(p r0, p r1) i .r2'
        ${If} $2 != 0
            System::Call '*$1(i, i, i, i, i, i, i, i .r2, i, i, i, i .r3, i .r4)'
            StrCpy $Identity "$2:$3:$4"
        ${EndIf}
        System::Free $1
        System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd
