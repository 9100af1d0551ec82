; The filter's setup program: finds the plug-in folders of the hosts on this
; machine, puts the build of each host's bitness there, records every file it
; wrote and registers an uninstaller that removes exactly those.
; Built by build_setup.sh, which defines VERSION, X64_FILE, X86_FILE,
; OUT_FILE, TARGET_x86 or TARGET_amd64, and SIGN_TOOL for a signed setup.

!ifdef TARGET_amd64
Target amd64-unicode
!else
Target x86-unicode
!endif

; build_setup.sh --sign defines SIGN_TOOL: the uninstaller is signed before
; it goes into the setup, the setup once it is written. Without it nothing
; is signed.
!ifdef SIGN_TOOL
!uninstfinalize '"${SIGN_TOOL}" "%1"' = 0
!finalize '"${SIGN_TOOL}" "%1"' = 0
!endif
; No file times in the setup: the same inputs make the same setup, byte for byte.
SetDateSave off

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include x64.nsh
!include nsDialogs.nsh
!include TextFunc.nsh

!define PRODUCT "Lumivane Studio Plugin"
!define PUBLISHER "Orvando"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\LumivaneFilter"
!define RECORD "installed-files.txt"
!define UNINSTALLER "uninstall.exe"
!define FILE64 "LumivaneFilter_x64.8bf"
!define FILE32 "LumivaneFilter_x86.8bf"

!searchparse "${VERSION}" "" V_MAJOR "." V_MINOR
!searchparse /file "setup_exit.h" "    Done = " EXIT_DONE ","
!searchparse /file "setup_exit.h" "    NothingToInstall = " EXIT_NOTHING ","
!searchparse /file "setup_exit.h" "    FolderNotWritable = " EXIT_NOT_WRITABLE ","
!searchparse /file "setup_exit.h" "    NewerInstalled = " EXIT_NEWER ","
!searchparse /file "setup_exit.h" "    BadOption = " EXIT_BAD_OPTION ","

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
ManifestSupportedOS all
ManifestDPIAware true
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${V_MAJOR}.${V_MINOR}.0.0"
VIFileVersion "${V_MAJOR}.${V_MINOR}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}"

Var Targets        ; the list of plug-in folders: an INI file in the plug-ins folder
Var Count
Var Index
Var Folder
Var Bits
Var Host
Var Blocked        ; the folder a check or a copy could not write, else empty
Var BlockedHost
Var FinishText
Var NeedsAffinity
Var Dialog
Var NextRow        ; where the page puts its next row, in dialog units
Var Radio64
Var Scan
Var ScanKey
Var ScanPath
Var ScanBits
Var Total
Var Tick           ; whether AddTarget lists a folder ticked
Var Shared64       ; whether the shared Photoshop folder of that bitness is there
Var Shared32

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_TITLE "The filter is installed"
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_TEXT_LARGE

Page custom TargetsPageCreate TargetsPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The uninstall entry lives in the system's own view: the 64-bit one on
; 64-bit Windows, where a 32-bit setup would otherwise write under WOW6432Node.
!macro SystemRegView
    ${If} ${RunningX64}
        SetRegView 64
    ${Else}
        SetRegView 32
    ${EndIf}
!macroend

; ---------------------------------------------------------------------------
; The list of targets. Section N of $Targets: Folder, Bits, Host, Selected.

Function CreateTargetList
    StrCpy $Targets "$PLUGINSDIR\targets.ini"
    ; A byte-order mark first: the profile API then keeps every name as it is,
    ; not only those of the ANSI code page.
    FileOpen $0 $Targets w
    FileWriteWord $0 0xFEFF
    FileClose $0
    WriteINIStr $Targets Targets Count 0
FunctionEnd

; Adds $Folder (no trailing backslash) for $Bits and $Host, ticked as $Tick
; says, unless the folder is listed already.
Function AddTarget
    Push $0
    Push $1
    ReadINIStr $Count $Targets Targets Count
    StrCpy $0 1
    ${DoWhile} $0 <= $Count
        ReadINIStr $1 $Targets $0 Folder
        ${If} $1 == $Folder  ; StrCmp ignores case, as Windows paths do
            Pop $1
            Pop $0
            Return
        ${EndIf}
        IntOp $0 $0 + 1
    ${Loop}
    IntOp $Count $Count + 1
    WriteINIStr $Targets $Count Folder $Folder
    WriteINIStr $Targets $Count Bits $Bits
    WriteINIStr $Targets $Count Host $Host
    WriteINIStr $Targets $Count Selected $Tick
    WriteINIStr $Targets Targets Count $Count
    Pop $1
    Pop $0
FunctionEnd

; $Folder's plug-in file for $Bits, into $0.
!macro TargetFile
    ${If} $Bits == 64
        StrCpy $0 "$Folder\${FILE64}"
    ${Else}
        StrCpy $0 "$Folder\${FILE32}"
    ${EndIf}
!macroend

; This target's folder is the one that cannot be written.
!macro Block
    StrCpy $Blocked $Folder
    StrCpy $BlockedHost $Host
!macroend

!macro LoadTarget INDEX
    ReadINIStr $Folder $Targets ${INDEX} Folder
    ReadINIStr $Bits $Targets ${INDEX} Bits
    ReadINIStr $Host $Targets ${INDEX} Host
!macroend

; ---------------------------------------------------------------------------
; Finding the hosts.

; Strips one trailing backslash from $ScanPath.
Function TrimScanPath
    StrCpy $0 $ScanPath 1 -1
    ${If} $0 == "\"
        StrCpy $ScanPath $ScanPath -1
    ${EndIf}
FunctionEnd

; Each version of the product $Scan under HKLM\SOFTWARE\Adobe in the current
; registry view names its installation folder in ApplicationPath; its
; plug-ins go into the Plug-ins folder there, when the host has one.
; Photoshop CC and later (key 70.0 on) also reads the shared folder of its
; bitness: where that folder is there, the version's own folder is listed
; unticked, so that the filter is not listed twice.
Function ScanAdobeProduct
    StrCpy $1 0
    ${Do}
        ClearErrors
        EnumRegKey $ScanKey HKLM "SOFTWARE\Adobe\$Scan" $1
        ${If} ${Errors}
        ${OrIf} $ScanKey == ""
            ${Break}
        ${EndIf}
        ReadRegStr $ScanPath HKLM "SOFTWARE\Adobe\$Scan\$ScanKey" "ApplicationPath"
        ${If} $ScanPath != ""
            Call TrimScanPath
            ; FindFirst gives the folder's name as the host spells it.
            FindFirst $2 $3 "$ScanPath\Plug-ins"
            FindClose $2
            ${If} $3 != ""
            ${AndIf} ${FileExists} "$ScanPath\$3\*.*"
                StrCpy $Folder "$ScanPath\$3"
                StrCpy $Bits $ScanBits
                ${GetFileName} $ScanPath $Host
                StrCpy $Host "$Host ($Scan $ScanKey)"
                StrCpy $Tick 1
                IntOp $2 $ScanKey + 0
                ${If} $Scan == "Photoshop"
                ${AndIf} $2 >= 70
                    ${If} $Bits == 64
                        StrCpy $Tick $Shared64
                    ${Else}
                        StrCpy $Tick $Shared32
                    ${EndIf}
                    IntOp $Tick 1 - $Tick
                    ${If} $Tick == 0
                        StrCpy $Host "$Host, reads the shared folder"
                    ${EndIf}
                ${EndIf}
                Call AddTarget
            ${EndIf}
        ${EndIf}
        IntOp $1 $1 + 1
    ${Loop}
FunctionEnd

Function ScanRegistryView
    StrCpy $Scan "Photoshop"
    Call ScanAdobeProduct
    StrCpy $Scan "Photoshop Elements"
    Call ScanAdobeProduct
FunctionEnd

; Adds $Folder for $Bits and $Host when the folder exists.
Function AddIfPresent
    ${If} ${FileExists} "$Folder\*.*"
        Call AddTarget
    ${EndIf}
FunctionEnd

!macro AffinityFolder FOLDER LABEL
    StrCpy $Folder "${FOLDER}"
    StrCpy $Host "${LABEL}"
    Call AddIfPresent
!macroend

!define SHARED_FOLDER "Adobe\Plug-Ins\CC"

Function FindHosts
    StrCpy $Shared64 0
    StrCpy $Shared32 0
    ${If} ${RunningX64}
    ${AndIf} ${FileExists} "$COMMONFILES64\${SHARED_FOLDER}\*.*"
        StrCpy $Shared64 1
    ${EndIf}
    ${If} ${FileExists} "$COMMONFILES32\${SHARED_FOLDER}\*.*"
        StrCpy $Shared32 1
    ${EndIf}

    ${If} ${RunningX64}
        SetRegView 64
        StrCpy $ScanBits 64
        Call ScanRegistryView
    ${EndIf}
    ; On 32-bit Windows this is the only view, and its hosts are 32-bit.
    SetRegView 32
    StrCpy $ScanBits 32
    Call ScanRegistryView
    !insertmacro SystemRegView

    ; The folder every Photoshop CC version reads besides its own.
    StrCpy $Tick 1
    StrCpy $Host "Photoshop CC and later, every version"
    ${If} ${RunningX64}
        StrCpy $Folder "$COMMONFILES64\${SHARED_FOLDER}"
        StrCpy $Bits 64
        Call AddIfPresent
    ${EndIf}
    StrCpy $Folder "$COMMONFILES32\${SHARED_FOLDER}"
    StrCpy $Bits 32
    Call AddIfPresent

    ; Affinity (64-bit only) keeps its plug-ins per user and per major
    ; version; version 2 is reported in two places.
    ${If} ${RunningX64}
        StrCpy $Bits 64
        !insertmacro AffinityFolder "$APPDATA\Affinity\Photo\1.0\Plugins" "Affinity Photo 1"
        !insertmacro AffinityFolder "$APPDATA\Affinity\Photo\1.0 (Store)\Plugins" "Affinity Photo 1 (Microsoft Store)"
        !insertmacro AffinityFolder "$PROFILE\.affinity\Photo\2.0\Plugins" "Affinity Photo 2"
        !insertmacro AffinityFolder "$APPDATA\Affinity\Photo\2.0\Plugins" "Affinity Photo 2"
        !insertmacro AffinityFolder "$PROFILE\.affinity\Affinity\3.0\Plugins" "Affinity 3"
    ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------
; Options: /FOLDER=<plug-in folder> /BITS=64|32 names one folder more.

Function ReadOptions
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/FOLDER=" $Folder
    ${If} ${Errors}
        Return
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/BITS=" $Bits
    ${If} $Bits != 64
    ${AndIf} $Bits != 32
        StrCpy $Bits ""
    ${EndIf}
    ${If} $Bits == ""
        MessageBox MB_OK|MB_ICONSTOP "/FOLDER needs /BITS=64 or /BITS=32: the bitness of the host that reads that folder." /SD IDOK
        SetErrorLevel ${EXIT_BAD_OPTION}
        Quit
    ${EndIf}
    StrCpy $ScanPath $Folder
    Call TrimScanPath
    StrCpy $Folder $ScanPath
    ${IfNot} ${FileExists} "$Folder\*.*"
        MessageBox MB_OK|MB_ICONSTOP "The folder named by /FOLDER is not there:$\r$\n$Folder" /SD IDOK
        SetErrorLevel ${EXIT_BAD_OPTION}
        Quit
    ${EndIf}
    StrCpy $Host "Named folder"
    StrCpy $Tick 1
    Call AddTarget
FunctionEnd

; An older setup over a newer version asks first; silent, it refuses.
Function CheckInstalledVersion
    ReadRegStr $0 HKLM "${UNINST_KEY}" "DisplayVersion"
    ReadRegStr $1 HKLM "${UNINST_KEY}" "InstallLocation"
    ${If} $1 != ""
        StrCpy $INSTDIR $1
    ${EndIf}
    ${If} $0 == ""
        Return
    ${EndIf}
    ${VersionCompare} "${VERSION}" $0 $2
    ${If} $2 == 2
        MessageBox MB_YESNO|MB_ICONQUESTION "Version $0 of the filter is installed, newer than this setup's ${VERSION}.$\r$\n$\r$\nReplace it with version ${VERSION}?" /SD IDNO IDYES keep
        SetErrorLevel ${EXIT_NEWER}
        Quit
        keep:
    ${EndIf}
FunctionEnd

Function .onInit
    InitPluginsDir
    !insertmacro SystemRegView
    Call CreateTargetList
    Call ReadOptions
    Call CheckInstalledVersion
    Call FindHosts
    ReadINIStr $Count $Targets Targets Count
    ${If} $Count == 0
    ${AndIf} ${Silent}
        SetErrorLevel ${EXIT_NOTHING}
        Quit
    ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------
; The page of folders.

Function AddRow  ; $Index's row at $NextRow
    !insertmacro LoadTarget $Index
    StrCpy $2 $NextRow
    ${NSD_CreateCheckbox} 0 $2u 100% 10u "$Host, $Bits-bit:  $Folder"
    Pop $0
    ; A row added after the page is shown starts hidden.
    ShowWindow $0 ${SW_SHOW}
    WriteINIStr $Targets $Index Hwnd $0
    ReadINIStr $1 $Targets $Index Selected
    ${If} $1 == 1
        ${NSD_Check} $0
    ${EndIf}
    IntOp $NextRow $NextRow + 11
FunctionEnd

Function TargetsPageCreate
    !insertmacro MUI_HEADER_TEXT "Hosts" "Setup puts the filter into the plug-in folder of every ticked host."
    nsDialogs::Create 1018
    Pop $Dialog
    ${If} $Dialog == error
        Abort
    ${EndIf}
    ReadINIStr $Count $Targets Targets Count
    ${If} $Count == 0
        ${NSD_CreateLabel} 0 0 100% 20u "Setup found no host of Photoshop filters on this computer. Add a host's plug-in folder below, or cancel."
        Pop $0
        StrCpy $NextRow 22
    ${Else}
        StrCpy $NextRow 0
    ${EndIf}
    StrCpy $Index 1
    ${DoWhile} $Index <= $Count
        Call AddRow
        IntOp $Index $Index + 1
    ${Loop}
    ${NSD_CreateButton} 0 -14u 70u 14u "&Add folder..."
    Pop $0
    ${NSD_OnClick} $0 AddFolderClicked
    ${NSD_CreateLabel} 78u -11u 40u 10u "Its host is:"
    Pop $0
    ${NSD_CreateRadioButton} 120u -12u 45u 12u "&64-bit"
    Pop $Radio64
    ${NSD_Check} $Radio64
    ${NSD_CreateRadioButton} 168u -12u 45u 12u "&32-bit"
    Pop $0
    nsDialogs::Show
FunctionEnd

Function SaveTicks
    ReadINIStr $Count $Targets Targets Count
    StrCpy $Index 1
    ${DoWhile} $Index <= $Count
        ReadINIStr $0 $Targets $Index Hwnd
        ${NSD_GetState} $0 $1
        ${If} $1 == ${BST_CHECKED}
            WriteINIStr $Targets $Index Selected 1
        ${Else}
            WriteINIStr $Targets $Index Selected 0
        ${EndIf}
        IntOp $Index $Index + 1
    ${Loop}
FunctionEnd

Function AddFolderClicked
    Pop $0
    Call SaveTicks
    nsDialogs::SelectFolderDialog "Choose the plug-in folder of a host" ""
    Pop $ScanPath
    ${If} $ScanPath == error
    ${OrIf} $ScanPath == ""
        Return
    ${EndIf}
    Call TrimScanPath
    StrCpy $Folder $ScanPath
    ${NSD_GetState} $Radio64 $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $Bits 64
    ${Else}
        StrCpy $Bits 32
    ${EndIf}
    StrCpy $Host "Added folder"
    StrCpy $Tick 1
    ReadINIStr $Index $Targets Targets Count
    Call AddTarget
    ${If} $Count != $Index  ; not listed before
        StrCpy $Index $Count
        Call AddRow
    ${EndIf}
FunctionEnd

Function TargetsPageLeave
    Call SaveTicks
    StrCpy $Index 1
    StrCpy $1 0
    ${DoWhile} $Index <= $Count
        ReadINIStr $0 $Targets $Index Selected
        IntOp $1 $1 + $0
        IntOp $Index $Index + 1
    ${Loop}
    ${If} $1 == 0
        MessageBox MB_OK|MB_ICONEXCLAMATION "Nothing is ticked. Tick a host, or add the plug-in folder of a host." /SD IDOK
        Abort
    ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------
; Installing: every folder is checked before any file is written, and a copy
; that fails puts back what the others changed, so that a host that holds
; its plug-in leaves every folder as it was.

!macro ForEachSelected FUNCTION
    ReadINIStr $Count $Targets Targets Count
    StrCpy $Index 1
    ${DoWhile} $Index <= $Count
        ReadINIStr $0 $Targets $Index Selected
        ${If} $0 == 1
            !insertmacro LoadTarget $Index
            Call ${FUNCTION}
        ${EndIf}
        IntOp $Index $Index + 1
    ${Loop}
!macroend

; Sets $Blocked when $Folder cannot take the plug-in file.
Function CheckTarget
    ${If} $Blocked != ""
        Return
    ${EndIf}
    ClearErrors
    FileOpen $1 "$Folder\lumivane-setup.probe" w
    ${If} ${Errors}
        !insertmacro Block
        Return
    ${EndIf}
    FileClose $1
    Delete "$Folder\lumivane-setup.probe"
    !insertmacro TargetFile
    ${If} ${FileExists} $0
        ; A running host keeps its plug-in open against writers.
        ClearErrors
        FileOpen $1 $0 a
        ${If} ${Errors}
            !insertmacro Block
            Return
        ${EndIf}
        FileClose $1
    ${EndIf}
FunctionEnd

Function CopyTarget
    ${If} $Blocked != ""
        Return
    ${EndIf}
    !insertmacro TargetFile
    StrCpy $2 "$0.lumivane-old"
    Delete $2
    ${If} ${FileExists} $0
        ClearErrors
        Rename $0 $2
        ${If} ${Errors}
            !insertmacro Block
            Return
        ${EndIf}
    ${EndIf}
    ${If} $Bits == 64
        StrCpy $1 "$PLUGINSDIR\${FILE64}"
    ${Else}
        StrCpy $1 "$PLUGINSDIR\${FILE32}"
    ${EndIf}
    System::Call 'kernel32::CopyFileW(w r1, w r0, i 0) i .r3'
    ${If} $3 == 0
        ${If} ${FileExists} $2
            Rename $2 $0
        ${EndIf}
        !insertmacro Block
        Return
    ${EndIf}
    WriteINIStr $Targets $Index Copied 1
    DetailPrint "Installed $0"
FunctionEnd

; After a failed copy: the copies made are taken back, the old files restored.
Function UndoTarget
    ReadINIStr $1 $Targets $Index Copied
    ${If} $1 != 1
        Return
    ${EndIf}
    !insertmacro TargetFile
    Delete $0
    ${If} ${FileExists} "$0.lumivane-old"
        Rename "$0.lumivane-old" $0
    ${EndIf}
    DeleteINIStr $Targets $Index Copied
FunctionEnd

Function DropBackup
    !insertmacro TargetFile
    Delete "$0.lumivane-old"
FunctionEnd

; The record of files the setup wrote: this run's, and those of earlier runs
; that are still there, so that the uninstaller removes them all. UTF-16LE,
; a path a line, so that every folder name survives.
Function WriteRecord
    FileOpen $5 "$INSTDIR\${RECORD}.new" w
    StrCpy $Total 0
    !insertmacro ForEachSelected RecordTarget
    ClearErrors
    FileOpen $6 "$INSTDIR\${RECORD}" r
    ${IfNot} ${Errors}
        ${Do}
            ClearErrors
            FileReadUTF16LE $6 $7
            ${If} ${Errors}
                ${Break}
            ${EndIf}
            ${TrimNewLines} $7 $7
            ${If} $7 != ""
            ${AndIf} ${FileExists} $7
                Call KeepOldRecordLine
            ${EndIf}
        ${Loop}
        FileClose $6
    ${EndIf}
    FileClose $5
    Delete "$INSTDIR\${RECORD}"
    Rename "$INSTDIR\${RECORD}.new" "$INSTDIR\${RECORD}"
FunctionEnd

!macro AddFileSize PATH
    FileOpen $8 "${PATH}" r
    FileSeek $8 0 END $9
    FileClose $8
    IntOp $Total $Total + $9
!macroend

Function RecordTarget
    !insertmacro TargetFile
    FileWriteUTF16LE $5 "$0$\r$\n"
    !insertmacro AddFileSize $0
FunctionEnd

; Keeps $7 unless this run installed the same file.
Function KeepOldRecordLine
    StrCpy $Index 1
    ${DoWhile} $Index <= $Count
        ReadINIStr $0 $Targets $Index Selected
        ${If} $0 == 1
            !insertmacro LoadTarget $Index
            !insertmacro TargetFile
            ${If} $0 == $7
                Return
            ${EndIf}
        ${EndIf}
        IntOp $Index $Index + 1
    ${Loop}
    FileWriteUTF16LE $5 "$7$\r$\n"
    !insertmacro AddFileSize $7
FunctionEnd

Function Register
    !insertmacro AddFileSize "$INSTDIR\${UNINSTALLER}"
    IntOp $Total $Total + 1023
    IntOp $Total $Total / 1024
    WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" $Total
    WriteRegDWORD HKLM "${UNINST_KEY}" "VersionMajor" ${V_MAJOR}
    WriteRegDWORD HKLM "${UNINST_KEY}" "VersionMinor" ${V_MINOR}
    WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
FunctionEnd

; What each host still needs, for the last page.
Function NoteHost
    StrCpy $0 $Host 8
    ${If} $0 == "Affinity"
        StrCpy $NeedsAffinity 1
    ${EndIf}
FunctionEnd

Function ComposeFinishText
    StrCpy $NeedsAffinity 0
    !insertmacro ForEachSelected NoteHost
    StrCpy $FinishText "The filter is in the plug-in folder of every host you ticked.$\r$\n$\r$\nRestart each host that is running now: a host reads its plug-ins when it starts. The filter is listed under Filter > Orvando > Lumivane Studio... (in Photoshop Elements, in Expert mode).$\r$\n$\r$\nThe filter works with the application Lumivane Studio, which must be installed too."
    ${If} $NeedsAffinity == 1
        StrCpy $FinishText "$FinishText$\r$\n$\r$\nAffinity Photo shows only plug-ins it knows unless you allow others: in Settings > Photoshop Plugins, tick $\"Allow unknown plugins to be used$\" and restart it."
    ${EndIf}
FunctionEnd

Section "Install"
    SetOutPath $PLUGINSDIR
    File "/oname=$PLUGINSDIR\${FILE64}" "${X64_FILE}"
    File "/oname=$PLUGINSDIR\${FILE32}" "${X86_FILE}"
    ${Do}
        StrCpy $Blocked ""
        !insertmacro ForEachSelected CheckTarget
        ${If} $Blocked == ""
            !insertmacro ForEachSelected CopyTarget
            ${If} $Blocked != ""
                !insertmacro ForEachSelected UndoTarget
            ${EndIf}
        ${EndIf}
        ${If} $Blocked == ""
            ${Break}
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Setup cannot write to the plug-in folder of $BlockedHost:$\r$\n$Blocked$\r$\n$\r$\nA running host keeps its plug-ins open, and the folder may need administrator rights. Close the host, then choose Retry. Nothing has been installed yet." /SD IDCANCEL IDRETRY retry
        SetErrorLevel ${EXIT_NOT_WRITABLE}
        Abort "Nothing was installed: $Blocked cannot be written."
        retry:
    ${Loop}
    !insertmacro ForEachSelected DropBackup

    CreateDirectory $INSTDIR
    Call WriteRecord
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    Call Register
    Call ComposeFinishText
    SetErrorLevel ${EXIT_DONE}
SectionEnd

; ---------------------------------------------------------------------------
; Uninstalling: exactly the recorded files, the record, the uninstaller and
; its registration. A file that cannot be removed stays recorded, and so does
; the registration, so that the uninstaller can be run again.

Var Kept

Function un.onInit
    !insertmacro SystemRegView
FunctionEnd

Section "Uninstall"
    StrCpy $Kept 0
    ClearErrors
    FileOpen $6 "$INSTDIR\${RECORD}" r
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "The list of installed files is missing:$\r$\n$INSTDIR\${RECORD}" /SD IDOK
        SetErrorLevel ${EXIT_NOT_WRITABLE}
        Abort "The list of installed files is missing."
    ${EndIf}
    FileOpen $5 "$INSTDIR\${RECORD}.new" w
    ${Do}
        ClearErrors
        FileReadUTF16LE $6 $7
        ${If} ${Errors}
            ${Break}
        ${EndIf}
        ${TrimNewLines} $7 $7
        ${If} $7 == ""
            ${Continue}
        ${EndIf}
        ${Do}
            ClearErrors
            ${If} ${FileExists} $7
                Delete $7
            ${EndIf}
            ${IfNot} ${Errors}
                DetailPrint "Removed $7"
                ${Break}
            ${EndIf}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "The filter cannot be removed from:$\r$\n$7$\r$\n$\r$\nA running host keeps its plug-ins open. Close the host, then choose Retry." /SD IDCANCEL IDRETRY again
            FileWriteUTF16LE $5 "$7$\r$\n"
            IntOp $Kept $Kept + 1
            ${Break}
            again:
        ${Loop}
    ${Loop}
    FileClose $6
    FileClose $5
    Delete "$INSTDIR\${RECORD}"
    Rename "$INSTDIR\${RECORD}.new" "$INSTDIR\${RECORD}"
    ${If} $Kept > 0
        SetErrorLevel ${EXIT_NOT_WRITABLE}
        Abort "$Kept file(s) could not be removed; run the uninstaller again after closing the hosts."
    ${EndIf}
    Delete "$INSTDIR\${RECORD}"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir $INSTDIR
    DeleteRegKey HKLM "${UNINST_KEY}"
    SetErrorLevel ${EXIT_DONE}
SectionEnd
