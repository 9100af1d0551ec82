; The uninstall entry in the system's list of installed programs. Included by
; setup.nsi; uses its $Targets, $Total, $Failed and $HadEntry.

; Every value the setup writes, its type (Str or DWORD) and its data: what
; Register writes, and what a failed install puts back as the earlier entry
; had it.
!macro EntryValues DO
    !insertmacro ${DO} Str DisplayName `${PRODUCT}`
    !insertmacro ${DO} Str DisplayVersion `${VERSION}`
    !insertmacro ${DO} Str Publisher `${PUBLISHER}`
    !insertmacro ${DO} Str InstallLocation `$INSTDIR`
    !insertmacro ${DO} Str UninstallString `"$INSTDIR\${UNINSTALLER}"`
    !insertmacro ${DO} Str QuietUninstallString `"$INSTDIR\${UNINSTALLER}" /S`
    !insertmacro ${DO} DWORD EstimatedSize `$Total`
    !insertmacro ${DO} DWORD VersionMajor `${V_MAJOR}`
    !insertmacro ${DO} DWORD VersionMinor `${V_MINOR}`
    !insertmacro ${DO} DWORD NoModify `1`
    !insertmacro ${DO} DWORD NoRepair `1`
!macroend

!macro WriteEntryValue TYPE NAME DATA
    WriteReg${TYPE} HKLM "${UNINST_KEY}" "${NAME}" `${DATA}`
!macroend

; Kept in section EarlierEntry of $Targets between brackets: the profile API
; would strip quotes and blanks around a bare value. A value not there has
; no key.
!macro SaveEntryValue TYPE NAME DATA
    ClearErrors
    ReadReg${TYPE} $0 HKLM "${UNINST_KEY}" "${NAME}"
    ${IfNot} ${Errors}
        WriteINIStr $Targets EarlierEntry "${NAME}" "[$0]"
    ${EndIf}
!macroend

!macro RestoreEntryValue TYPE NAME DATA
    ClearErrors
    ReadINIStr $0 $Targets EarlierEntry "${NAME}"
    ${If} ${Errors}
        DeleteRegValue HKLM "${UNINST_KEY}" "${NAME}"
    ${Else}
        StrCpy $0 $0 -1 1
        WriteReg${TYPE} HKLM "${UNINST_KEY}" "${NAME}" $0
    ${EndIf}
!macroend

; Before anything is written: the entry as an earlier install left it.
Function SaveEarlierEntry
    !insertmacro EntryValues SaveEntryValue
FunctionEnd

; After a failed install: the entry as it was, or gone when it is new.
Function RestoreEarlierEntry
    ${If} $HadEntry == 0
        DeleteRegKey HKLM "${UNINST_KEY}"
    ${Else}
        !insertmacro EntryValues RestoreEntryValue
    ${EndIf}
FunctionEnd

Function Register
    !insertmacro AddFileSize "$INSTDIR\${UNINSTALLER}.new"
    IntOp $Total $Total + 1023
    IntOp $Total $Total / 1024
    ClearErrors
    !insertmacro EntryValues WriteEntryValue
    ${If} ${Errors}
        StrCpy $Failed "HKLM\${UNINST_KEY}"
    ${EndIf}
FunctionEnd
