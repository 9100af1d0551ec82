; The filter's setup program: finds the plug-in folders of the hosts on this
; machine, puts the build of each host's machine there, records every file it
; wrote and registers an uninstaller that removes exactly those.
; Built by build_setup.sh, which defines VERSION, BUILDS_FILE (the builds of
; cmake/architectures.txt and their files), OUT_FILE, TARGET_x86 or
; TARGET_amd64, SIGN_TOOL for a signed setup and TEST_POINTS for the tests'
; build (test_points.nsh). The rooms of the script: paths.nsh (checks on
; paths), entry.nsh (the uninstall entry).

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
; LumivaneBuilds MACRO: MACRO NAME FILE MACHINE OPTION LABEL SOURCE, once
; for each build: its name in the table, its file name, the PE machine of
; its hosts, its word in /BITS= and its name on the page.
!include "${BUILDS_FILE}"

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
Var Build          ; a name of cmake/architectures.txt: x64, x86, arm64
Var File           ; the file name of $Build
Var Host
Var Blocked        ; the folder a check or a copy could not write, else empty
Var BlockedHost
Var BlockedLink    ; the link that blocked it, else empty
Var KeptBackups    ; what a roll-back could not put back, a line each, for the message
Var RollBack       ; what a failed install left, for the message
Var FinishText
Var NeedsAffinity
Var Dialog
Var NextRow        ; where the page puts its next row, in dialog units
Var Radio64
Var Radio32
Var Scan
Var ScanKey
Var ScanPath
Var ScanBuild      ; the build of the registry view being read
Var ScanExe        ; the program of the product being read
Var FoundArm64     ; whether a host found runs as an ARM64 program
Var Total
Var Tick           ; whether AddTarget lists a folder ticked
Var Row            ; the row AddTarget listed the folder in
Var Shared64       ; whether the shared Photoshop folder of that view is there
Var Shared32

Var Probe          ; the path a check looks at
Var Verdict        ; 1 when $Probe passed the check
Var Linked         ; the junction or symbolic link on $Probe's path, else empty
Var Identity       ; the folder's volume and file index
Var Failed         ; the setup's own file that could not be written, else empty
Var HadEntry       ; whether an uninstall entry was there before this run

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

!include "paths.nsh"
!include "test_points.nsh"

; ---------------------------------------------------------------------------
; The list of targets. Section N of $Targets: Folder, Build, Host, Selected;
; while installing, Copied and Backup when this run made them.

Function CreateTargetList
    StrCpy $Targets "$PLUGINSDIR\targets.ini"
    ; A byte-order mark first: the profile API then keeps every name as it is,
    ; not only those of the ANSI code page.
    FileOpen $0 $Targets w
    FileWriteWord $0 0xFEFF
    FileClose $0
    WriteINIStr $Targets Targets Count 0
FunctionEnd

; Adds $Folder (no trailing backslash) for $Build and $Host, ticked as $Tick
; says, unless the folder is listed for that build already under any
; spelling: a file listed twice would be written twice, the second copy
; taking the backup of the file that was there for the first copy. Another
; build's file beside it is another file (the folder of Photoshop CC and
; later serves x64 and ARM64 hosts alike).
Function AddTarget
    Push $0
    Push $1
    Push $2
    StrCpy $Probe $Folder
    Call FolderIdentity
    ReadINIStr $Count $Targets Targets Count
    StrCpy $0 1
    ${DoWhile} $0 <= $Count
        ReadINIStr $1 $Targets $0 Identity
        ReadINIStr $2 $Targets $0 Build
        ${If} $1 == $Identity
        ${AndIf} $2 == $Build
            StrCpy $Row $0
            Call KeepDirectSpelling
            Pop $2
            Pop $1
            Pop $0
            Return
        ${EndIf}
        IntOp $0 $0 + 1
    ${Loop}
    IntOp $Count $Count + 1
    StrCpy $Row $Count
    WriteINIStr $Targets $Count Folder $Folder
    WriteINIStr $Targets $Count Identity $Identity
    WriteINIStr $Targets $Count Build $Build
    WriteINIStr $Targets $Count Host $Host
    WriteINIStr $Targets $Count Selected $Tick
    WriteINIStr $Targets Targets Count $Count
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Entry $0 and $Folder are one folder. Reached through a link, the entry
; would be left alone (never written through), and so the folder too: the
; spelling without a link takes its place, ticked when either was listed
; ticked (a row shown through a link was unticked for its link alone).
Function KeepDirectSpelling
    Push $1
    StrCpy $Probe $Folder
    Call FindLink
    ${If} $Linked == ""
        ReadINIStr $Probe $Targets $0 Folder
        Call FindLink
        ${If} $Linked != ""
            WriteINIStr $Targets $0 Folder $Folder
            WriteINIStr $Targets $0 Host $Host
            ReadINIStr $1 $Targets $0 Selected
            IntOp $1 $1 | $Tick
            WriteINIStr $Targets $0 Selected $1
        ${EndIf}
    ${EndIf}
    StrCpy $Linked ""
    Pop $1
FunctionEnd

; ---------------------------------------------------------------------------
; The builds, as build_setup.sh lists them.

!macro FileOfBuild NAME FILE MACHINE OPTION LABEL SOURCE
    ${If} $Build == ${NAME}
        StrCpy $File "${FILE}"
    ${EndIf}
!macroend

; $File: the file name of $Build.
Function BuildFile
    StrCpy $File ""
    !insertmacro LumivaneBuilds FileOfBuild
FunctionEnd

!macro LabelOfBuild NAME FILE MACHINE OPTION LABEL SOURCE
    ${If} $Build == ${NAME}
        StrCpy $1 "${LABEL}"
    ${EndIf}
!macroend

; $1: how the page names $Build.
Function BuildLabel
    StrCpy $1 $Build
    !insertmacro LumivaneBuilds LabelOfBuild
FunctionEnd

!macro BuildOfOption NAME FILE MACHINE OPTION LABEL SOURCE
    ${If} $0 == "${OPTION}"  ; as the other options, in any case
        StrCpy $Build ${NAME}
    ${EndIf}
!macroend

; $Build: the build /BITS=$0 names, else empty.
Function OptionBuild
    StrCpy $Build ""
    !insertmacro LumivaneBuilds BuildOfOption
FunctionEnd

!macro BuildOfMachine NAME FILE MACHINE OPTION LABEL SOURCE
    ${If} $2 = ${MACHINE}
        StrCpy $Build ${NAME}
    ${EndIf}
!macroend

; $2: the $4 bytes from byte $3 on of file $0, little-endian; the error flag
; when the file ends first.
Function ReadLittleEndian
    Push $5
    Push $6
    Push $7
    ClearErrors
    FileSeek $0 $3 SET
    StrCpy $2 0
    StrCpy $6 0  ; the byte's shift
    IntOp $7 $4 * 8
    ${DoWhile} $6 < $7
        FileReadByte $0 $5
        ${If} ${Errors}
            ${Break}
        ${EndIf}
        IntOp $5 $5 << $6
        IntOp $2 $2 | $5
        IntOp $6 $6 + 8
    ${Loop}
    Pop $7
    Pop $6
    Pop $5
FunctionEnd

; $Build: the build of program $Probe, by the machine field of its PE
; header. Left as it is where the file cannot be opened, is no PE image
; ("MZ", then at e_lfanew "PE\0\0" and the machine, inside the file) or is
; of a machine no build serves: the registry view's choice stands.
Function ReadProgramMachine
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    ClearErrors
    FileOpen $0 $Probe r
    ${If} ${Errors}
        Goto done
    ${EndIf}
    FileSeek $0 0 END $1
    StrCpy $3 0
    StrCpy $4 2
    Call ReadLittleEndian
    ${If} ${Errors}
    ${OrIf} $2 <> 0x5A4D  ; "MZ"
        Goto close
    ${EndIf}
    StrCpy $3 0x3C
    StrCpy $4 4
    Call ReadLittleEndian
    ; A header past 16 MB is no image's; below it the sums stay in range.
    ${If} ${Errors}
    ${OrIf} $2 < 0x40
    ${OrIf} $2 >= 0x1000000
        Goto close
    ${EndIf}
    StrCpy $3 $2
    IntOp $2 $3 + 6
    ${If} $2 > $1
        Goto close
    ${EndIf}
    StrCpy $4 4
    Call ReadLittleEndian
    ${If} ${Errors}
    ${OrIf} $2 <> 0x4550  ; "PE\0\0"
        Goto close
    ${EndIf}
    IntOp $3 $3 + 4
    StrCpy $4 2
    Call ReadLittleEndian
    ${IfNot} ${Errors}
        !insertmacro LumivaneBuilds BuildOfMachine
    ${EndIf}
    close:
    FileClose $0
    done:
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; $Folder's plug-in file for $Build, into $0.
!macro TargetFile
    Call BuildFile
    StrCpy $0 "$Folder\$File"
!macroend

; This target's folder is the one that cannot be written; $Linked the link
; on its way, when that is why.
!macro Block
    StrCpy $Blocked $Folder
    StrCpy $BlockedHost $Host
    StrCpy $BlockedLink $Linked
!macroend

!macro LoadTarget INDEX
    ReadINIStr $Folder $Targets ${INDEX} Folder
    ReadINIStr $Build $Targets ${INDEX} Build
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
; plug-ins go into the Plug-ins folder there, when the host has one. The
; build is that of the host's program, $ScanExe there, as its PE header
; names the machine (an x64 and an ARM64 Photoshop register alike), else
; the view's. Photoshop CC and later (key 70.0 on) also reads the shared
; folder its program sees: where that folder is there, the version's own
; folder is listed unticked, so that the filter is not listed twice.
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
                StrCpy $Build $ScanBuild
                StrCpy $Probe "$ScanPath\$ScanExe"
                Call ReadProgramMachine
                ${If} $Build == arm64
                    StrCpy $FoundArm64 1
                ${EndIf}
                ${GetFileName} $ScanPath $Host
                StrCpy $Host "$Host ($Scan $ScanKey)"
                StrCpy $Tick 1
                IntOp $2 $ScanKey + 0
                ${If} $Scan == "Photoshop"
                ${AndIf} $2 >= 70
                    ; A 32-bit program sees Common Files (x86) in its place.
                    ${If} $Build == x86
                        StrCpy $Tick $Shared32
                    ${Else}
                        StrCpy $Tick $Shared64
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
    StrCpy $ScanExe "Photoshop.exe"
    Call ScanAdobeProduct
    StrCpy $Scan "Photoshop Elements"
    StrCpy $ScanExe "PhotoshopElementsEditor.exe"
    Call ScanAdobeProduct
FunctionEnd

; Adds $Folder for $Build and $Host when the folder exists.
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
    StrCpy $FoundArm64 0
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
        StrCpy $ScanBuild x64
        Call ScanRegistryView
    ${EndIf}
    ; On 32-bit Windows this is the only view, and its hosts are 32-bit.
    SetRegView 32
    StrCpy $ScanBuild x86
    Call ScanRegistryView
    !insertmacro SystemRegView

    ; The folder every Photoshop CC version reads besides its own. x64 and
    ; ARM64 hosts share the one of Common Files; each loads only the file
    ; whose code property names its machine, so an ARM64 host found gets
    ; its build there beside the x64 one.
    StrCpy $Tick 1
    StrCpy $Host "Photoshop CC and later, every version"
    ${If} ${RunningX64}
        StrCpy $Folder "$COMMONFILES64\${SHARED_FOLDER}"
        StrCpy $Build x64
        Call AddIfPresent
        ${If} $FoundArm64 == 1
            StrCpy $Build arm64
            Call AddIfPresent
        ${EndIf}
    ${EndIf}
    StrCpy $Folder "$COMMONFILES32\${SHARED_FOLDER}"
    StrCpy $Build x86
    Call AddIfPresent

    ; Affinity (64-bit only) keeps its plug-ins per user and per major
    ; version; version 2 is reported in two places.
    ${If} ${RunningX64}
        StrCpy $Build x64
        !insertmacro AffinityFolder "$APPDATA\Affinity\Photo\1.0\Plugins" "Affinity Photo 1"
        !insertmacro AffinityFolder "$APPDATA\Affinity\Photo\1.0 (Store)\Plugins" "Affinity Photo 1 (Microsoft Store)"
        !insertmacro AffinityFolder "$PROFILE\.affinity\Photo\2.0\Plugins" "Affinity Photo 2"
        !insertmacro AffinityFolder "$APPDATA\Affinity\Photo\2.0\Plugins" "Affinity Photo 2"
        !insertmacro AffinityFolder "$PROFILE\.affinity\Affinity\3.0\Plugins" "Affinity 3"
    ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------
; Options: /FOLDER=<plug-in folder> /BITS=64|32|ARM64 names one folder more.

; The value of /FOLDER= in the parameters $0, into $Folder as written:
; up to the closing quote of "/FOLDER=..." or /FOLDER="...", else up to the
; next space. The error flag when the option is not there.
Function ParseFolderOption
    Push $1
    Push $2
    Push $3
    StrCpy $1 0
    ${Do}
        StrCpy $2 $0 8 $1
        ${If} $2 == ""
            SetErrors
            Goto done
        ${EndIf}
        ${If} $2 == "/FOLDER="  ; StrCmp ignores case, as the other options do
            ${Break}
        ${EndIf}
        IntOp $1 $1 + 1
    ${Loop}
    StrCpy $3 " "
    ${If} $1 > 0
        IntOp $2 $1 - 1
        StrCpy $2 $0 1 $2
        StrCmp $2 '"' 0 +2
            StrCpy $3 '"'
    ${EndIf}
    IntOp $1 $1 + 8
    StrCpy $2 $0 1 $1
    ${If} $3 == " "
    ${AndIf} $2 == '"'
        StrCpy $3 '"'
        IntOp $1 $1 + 1
    ${EndIf}
    StrCpy $Folder ""
    ${Do}
        StrCpy $2 $0 1 $1
        ${If} $2 == ""
        ${OrIf} $2 == $3
            ${Break}
        ${EndIf}
        StrCpy $Folder "$Folder$2"
        IntOp $1 $1 + 1
    ${Loop}
    done:
    Pop $3
    Pop $2
    Pop $1
FunctionEnd

Function ReadOptions
    ${GetParameters} $0
    ClearErrors
    Call ParseFolderOption
    ${If} ${Errors}
        Return
    ${EndIf}
    ClearErrors
    Push $0
    ${GetOptions} $0 "/BITS=" $0
    Call OptionBuild
    Pop $0
    ${If} $Build == ""
        MessageBox MB_OK|MB_ICONSTOP "/FOLDER needs ${BITS_CHOICES}: the machine of the host that reads that folder." /SD IDOK
        SetErrorLevel ${EXIT_BAD_OPTION}
        Quit
    ${EndIf}
    StrCpy $Probe $Folder
    Call CheckFolderPath
    ${If} $Verdict != 1
        MessageBox MB_OK|MB_ICONSTOP "/FOLDER needs the full path of a folder below the root of a drive or share, such as $\"/FOLDER=C:\Hosts\Plug-ins$\" or $\"/FOLDER=\\server\share\Plug-ins$\", with backslashes:$\r$\n$Folder" /SD IDOK
        SetErrorLevel ${EXIT_BAD_OPTION}
        Quit
    ${EndIf}
    StrCpy $Folder $Probe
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
    Call SaveEarlierEntry
    ReadRegStr $0 HKLM "${UNINST_KEY}" "DisplayVersion"
    ReadRegStr $1 HKLM "${UNINST_KEY}" "InstallLocation"
    StrCpy $HadEntry 0
    ${If} $1 != ""
        StrCpy $INSTDIR $1
        StrCpy $HadEntry 1
    ${EndIf}
    ${If} $0 == ""
        Return
    ${EndIf}
    StrCpy $HadEntry 1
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
    StrCpy $2 $NextRow
    ${NSD_CreateCheckbox} 0 $2u 100% 10u ""
    Pop $0
    ; A row added after the page is shown starts hidden.
    ShowWindow $0 ${SW_SHOW}
    WriteINIStr $Targets $Index Hwnd $0
    Call ShowRow
    IntOp $NextRow $NextRow + 11
FunctionEnd

; $Index's row shows its folder, and its tick unless it is left alone.
Function ShowRow
    !insertmacro LoadTarget $Index
    Call FindTargetLink
    ReadINIStr $0 $Targets $Index Hwnd
    Call BuildLabel
    ${If} $Linked == ""
        ${NSD_SetText} $0 "$Host, $1:  $Folder"
        EnableWindow $0 1
    ${Else}
        ; Setup does not write through a link: its target is its maker's choice.
        ${NSD_SetText} $0 "$Host, $1:  $Folder  (left alone: $Linked is a link)"
        EnableWindow $0 0
        WriteINIStr $Targets $Index Selected 0
    ${EndIf}
    ReadINIStr $1 $Targets $Index Selected
    ${If} $1 == 1
        ${NSD_Check} $0
    ${Else}
        ${NSD_Uncheck} $0
    ${EndIf}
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
    ${NSD_CreateRadioButton} 120u -12u 42u 12u "&64-bit"
    Pop $Radio64
    ${NSD_Check} $Radio64
    ${NSD_CreateRadioButton} 164u -12u 42u 12u "&32-bit"
    Pop $Radio32
    ${NSD_CreateRadioButton} 208u -12u 42u 12u "AR&M64"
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
    StrCpy $Probe $ScanPath
    Call CheckFolderPath
    ${If} $Verdict != 1
        MessageBox MB_OK|MB_ICONEXCLAMATION "Choose a folder in a drive or share, not its root:$\r$\n$ScanPath" /SD IDOK
        Return
    ${EndIf}
    StrCpy $Folder $Probe
    StrCpy $Build arm64
    ${NSD_GetState} $Radio64 $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $Build x64
    ${EndIf}
    ${NSD_GetState} $Radio32 $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $Build x86
    ${EndIf}
    StrCpy $Host "Added folder"
    StrCpy $Tick 1
    ReadINIStr $Index $Targets Targets Count
    Call AddTarget
    ${If} $Count != $Index  ; not listed before
        StrCpy $Index $Count
        Call AddRow
    ${Else}
        ; Listed before, now perhaps under its spelling without a link.
        StrCpy $Index $Row
        Call ShowRow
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
; Installing: every folder is checked before any file is copied, and a copy
; that fails puts back what the others changed, so that a host that holds
; its plug-in leaves every folder as it was. What a roll-back cannot put
; back stays on disk, named in the message, for the next run to put back.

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

; $Linked: the link on the path of $Folder or of its plug-in file, else empty.
Function FindTargetLink
    !insertmacro TargetFile
    StrCpy $Probe $0
    Call FindLink
FunctionEnd

; At the moment of each write or delete in a host's folder: a folder that
; has become a link since it was checked blocks, and nothing goes through it.
; Leaves the target's plug-in file in $0.
!macro RefuseLinkNow
    Call FindTargetLink
    ${If} $Linked != ""
        !insertmacro Block
        Return
    ${EndIf}
!macroend

; Sets $Blocked when $Folder cannot take the plug-in file, or would take it
; through a link.
Function CheckTarget
    ${If} $Blocked != ""
        Return
    ${EndIf}
    !insertmacro RefuseLinkNow
    ; Made new and gone when closed: a probe a user left there, or a link
    ; in its place, is never written through.
    StrCpy $1 "$Folder\lumivane-setup.probe"
    Delete $1
    System::Call 'kernel32::CreateFileW(w r1, i 0x40000000, i 0, p 0, i 1, i 0x04000000, p 0) p .r1'
    ${If} $1 == -1
    ${OrIf} $1 == 0
        !insertmacro Block
        Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r1)'
    Call PutBackEarlier
    ${If} $Blocked != ""
        Return
    ${EndIf}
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

; Adds a line for the plug-in file $0 that a roll-back left as it is, and
; why, to the message: where the plug-in that was there before is kept.
!macro KeepBackup WHY
    ${If} ${FileExists} "$0.lumivane-old"
        StrCpy $KeptBackups "$KeptBackups$\r$\n$0.lumivane-old  (the plug-in that was there: ${WHY})"
    ${Else}
        StrCpy $KeptBackups "$KeptBackups$\r$\n$0  (${WHY})"
    ${EndIf}
    DetailPrint "Not put back: $0 (${WHY})"
!macroend

; A backup beside the plug-in file holds the plug-in that was there before
; a run that could not put it back (a host held that run's copy). It goes
; back in place, over such a copy when that is byte for byte this setup's,
; and is never deleted: one that has to stay blocks the folder, since this
; run's backup takes its name. A folder of that name is no backup.
Function PutBackEarlier
    !insertmacro RefuseLinkNow
    StrCpy $2 "$0.lumivane-old"
    ${IfNot} ${FileExists} $2
        Return
    ${EndIf}
    ${If} ${FileExists} "$2\*.*"
        !insertmacro Block
        Return
    ${EndIf}
    ${If} ${FileExists} $0
        Call CheckOwnCopy
        ${If} $Verdict != 1
            !insertmacro KeepBackup "in its place is a file this setup did not write"
            !insertmacro Block
            Return
        ${EndIf}
        ClearErrors
        Delete $0
        ${If} ${Errors}
            !insertmacro KeepBackup "a host holds the copy in its place"
            !insertmacro Block
            Return
        ${EndIf}
    ${EndIf}
    ClearErrors
    Rename $2 $0
    ${If} ${Errors}
        !insertmacro KeepBackup "it could not be renamed"
        !insertmacro Block
        Return
    ${EndIf}
    DetailPrint "Put back $0"
FunctionEnd

; $Verdict 1 when file $0 holds, byte for byte, the plug-in this setup
; installs for $Build.
Function CheckOwnCopy
    Push $1
    Push $2
    Push $3
    Push $4
    Push $5
    Push $6
    Push $7
    StrCpy $Verdict 0
    Call BuildFile
    StrCpy $1 "$PLUGINSDIR\$File"
    ClearErrors
    FileOpen $2 $0 r
    FileOpen $3 $1 r
    ${IfNot} ${Errors}
        FileSeek $2 0 END $4
        FileSeek $3 0 END $5
        ${If} $4 == $5
            FileSeek $2 0 SET
            FileSeek $3 0 SET
            System::Alloc $4
            Pop $6
            System::Alloc $4
            Pop $7
            System::Call 'kernel32::ReadFile(p r2, p r6, i r4, *i .r1, p 0)'
            System::Call 'kernel32::ReadFile(p r3, p r7, i r4, *i .r5, p 0)'
            ${If} $1 == $4
            ${AndIf} $5 == $4
                System::Call 'ntdll::RtlCompareMemory(p r6, p r7, p r4) p .r1'
                ${If} $1 == $4
                    StrCpy $Verdict 1
                ${EndIf}
            ${EndIf}
            System::Free $6
            System::Free $7
        ${EndIf}
    ${EndIf}
    FileClose $2
    FileClose $3
    Pop $7
    Pop $6
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
FunctionEnd

Function CopyTarget
    ${If} $Blocked != ""
        Return
    ${EndIf}
    DeleteINIStr $Targets $Index Backup
    !insertmacro RefuseLinkNow
    StrCpy $2 "$0.lumivane-old"
    ; Backups left by an earlier run are back in place (CheckTarget): one
    ; here is this run's, made through another spelling of the folder, and
    ; holds the file the roll-back must put back.
    ${If} ${FileExists} $2
        Return
    ${EndIf}
    ${If} ${FileExists} $0
        ClearErrors
        Rename $0 $2
        ${If} ${Errors}
            !insertmacro Block
            Return
        ${EndIf}
        WriteINIStr $Targets $Index Backup 1
    ${EndIf}
    Call BuildFile
    StrCpy $1 "$PLUGINSDIR\$File"
    System::Call 'kernel32::CopyFileW(w r1, w r0, i 0) i .r3'
    ${If} $3 == 0
        ${If} ${FileExists} $2
            ClearErrors
            Rename $2 $0
            ${If} ${Errors}
                !insertmacro KeepBackup "it could not be renamed"
            ${EndIf}
        ${EndIf}
        !insertmacro Block
        Return
    ${EndIf}
    WriteINIStr $Targets $Index Copied 1
    DetailPrint "Installed $0"
FunctionEnd

; After a failed copy: the copies made are taken back, the old files restored.
; A copy a host holds stays, and so does the backup of the file it replaced,
; which the message names and the next run puts back.
Function UndoTarget
    ReadINIStr $1 $Targets $Index Copied
    ${If} $1 != 1
        Return
    ${EndIf}
    DeleteINIStr $Targets $Index Copied
    Call FindTargetLink
    ${If} $Linked != ""
        !insertmacro KeepBackup "not taken back: $Linked is a link"
        Return
    ${EndIf}
    ClearErrors
    Delete $0
    ${If} ${Errors}
        !insertmacro KeepBackup "a host holds the new copy"
        Return
    ${EndIf}
    ReadINIStr $1 $Targets $Index Backup
    ${If} $1 == 1
        ClearErrors
        Rename "$0.lumivane-old" $0
        ${If} ${Errors}
            !insertmacro KeepBackup "it could not be renamed"
            Return
        ${EndIf}
        DeleteINIStr $Targets $Index Backup
    ${EndIf}
FunctionEnd

; After the install: the backups this run made go, never through a link.
Function DropBackup
    ReadINIStr $1 $Targets $Index Backup
    ${If} $1 != 1
        Return
    ${EndIf}
    Call FindTargetLink
    ${If} $Linked == ""
        Delete "$0.lumivane-old"
    ${EndIf}
FunctionEnd

; $RollBack: what a failed install left in the hosts' folders.
Function DescribeRollBack
    ${If} $KeptBackups == ""
        StrCpy $RollBack "Nothing has been installed: every plug-in folder is as it was."
    ${Else}
        StrCpy $RollBack "Nothing has been installed, but not every plug-in folder could be put back as it was:$KeptBackups$\r$\n$\r$\nRun the setup again once no host holds these files: it puts each earlier plug-in back. Or rename a .lumivane-old file back by hand."
    ${EndIf}
FunctionEnd

; The record of files the setup writes: this run's, and those of earlier runs
; that are still there, so that the uninstaller removes them all. UTF-16LE,
; a path a line, so that every folder name survives. Written beside the old
; one; $Failed names it when any of it could not be written.
Function WriteRecord
    ClearErrors
    FileOpen $5 "$INSTDIR\${RECORD}.new" w
    ${If} ${Errors}
        StrCpy $Failed "$INSTDIR\${RECORD}"
        Return
    ${EndIf}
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
            StrCpy $Probe $7
            Call CheckRecordLine
            ${If} $Verdict == 1
            ${AndIf} ${FileExists} $7
                Call KeepOldRecordLine
            ${EndIf}
        ${Loop}
        FileClose $6
    ${EndIf}
    FileClose $5
FunctionEnd

!macro WriteRecordLine LINE
    ClearErrors
    FileWriteUTF16LE $5 "${LINE}$\r$\n"
    ${If} ${Errors}
        StrCpy $Failed "$INSTDIR\${RECORD}"
    ${EndIf}
!macroend

!macro AddFileSize PATH
    FileOpen $8 "${PATH}" r
    FileSeek $8 0 END $9
    FileClose $8
    IntOp $Total $Total + $9
!macroend

Function RecordTarget
    !insertmacro TargetFile
    !insertmacro WriteRecordLine $0
    !insertmacro AddFileSize "$PLUGINSDIR\$File"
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
    !insertmacro WriteRecordLine $7
    !insertmacro AddFileSize $7
FunctionEnd

!include "entry.nsh"

; $Linked: the link on the way to the setup's own folder, else empty.
Function FindSetupFolderLink
    StrCpy $Probe $INSTDIR
    Call FindLink
FunctionEnd

; The record and the uninstaller are written beside the old ones first, so
; that nothing is copied into a host's folder before they are whole.
Function StageSetupFolder
    Call FindSetupFolderLink
    ${If} $Linked != ""
        StrCpy $Failed "$INSTDIR\${RECORD}  ($Linked is a link)"
        Return
    ${EndIf}
    CreateDirectory $INSTDIR
    ${IfNot} ${FileExists} "$INSTDIR\*.*"
        StrCpy $Failed "$INSTDIR\${RECORD}"
        Return
    ${EndIf}
    Call WriteRecord
    ${If} $Failed != ""
        Return
    ${EndIf}
    ClearErrors
    WriteUninstaller "$INSTDIR\${UNINSTALLER}.new"
    ${If} ${Errors}
    ${OrIfNot} ${FileExists} "$INSTDIR\${UNINSTALLER}.new"
        StrCpy $Failed "$INSTDIR\${UNINSTALLER}"
    ${EndIf}
FunctionEnd

; $1 takes the place of $2 in one step (MOVEFILE_REPLACE_EXISTING |
; MOVEFILE_WRITE_THROUGH): the old file stays until the new one is whole.
; Not through a setup folder that has become a link since it was staged.
Function ReplaceFile
    Call FindSetupFolderLink
    ${If} $Linked != ""
        StrCpy $Failed "$2  ($Linked is a link)"
        Return
    ${EndIf}
    System::Call 'kernel32::MoveFileExW(w r1, w r2, i 9) i .r3'
    ${If} $3 == 0
        StrCpy $Failed $2
    ${EndIf}
FunctionEnd

Function CommitSetupFolder
    StrCpy $1 "$INSTDIR\${UNINSTALLER}.new"
    StrCpy $2 "$INSTDIR\${UNINSTALLER}"
    Call ReplaceFile
    ${If} $Failed != ""
        Return
    ${EndIf}
    StrCpy $1 "$INSTDIR\${RECORD}.new"
    StrCpy $2 "$INSTDIR\${RECORD}"
    Call ReplaceFile
    ${If} $Failed != ""
    ${AndIf} $HadEntry == 0
        ; No earlier install to serve: its uninstaller would have no record.
        Call FindSetupFolderLink
        ${If} $Linked == ""
            Delete "$INSTDIR\${UNINSTALLER}"
        ${EndIf}
    ${EndIf}
FunctionEnd

; After the setup's own files or entry could not be written: the host
; folders were put back; the entry is as it was, or gone when it is new.
Function FailInstall
    Call DropStaged
    Call RestoreEarlierEntry
    Call DescribeRollBack
    MessageBox MB_OK|MB_ICONSTOP "Setup could not write:$\r$\n$Failed$\r$\n$\r$\nWithout it the filter could not be uninstalled, so the setup took its copies back. $RollBack" /SD IDOK
    SetErrorLevel ${EXIT_NOT_WRITABLE}
    Abort "Nothing was installed: $Failed cannot be written."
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

; A blocked folder reached through a link stays so: no retry.
Function RefuseLinkedTarget
    ${If} $BlockedLink != ""
        Call DropStaged
        MessageBox MB_OK|MB_ICONSTOP "Setup does not write to the plug-in folder of $BlockedHost:$\r$\n$Blocked$\r$\n$\r$\n$BlockedLink is a link (a junction or symbolic link), which could lead anywhere. $RollBack" /SD IDOK
        SetErrorLevel ${EXIT_NOT_WRITABLE}
        Abort "Nothing was installed: $BlockedLink is a link."
    ${EndIf}
FunctionEnd

; The staged record and uninstaller go; nothing is deleted through a link.
Function DropStaged
    Call FindSetupFolderLink
    ${If} $Linked == ""
        Delete "$INSTDIR\${RECORD}.new"
        Delete "$INSTDIR\${UNINSTALLER}.new"
        RMDir $INSTDIR
    ${EndIf}
FunctionEnd

!macro PackBuild NAME FILE MACHINE OPTION LABEL SOURCE
    File "/oname=$PLUGINSDIR\${FILE}" "${SOURCE}"
!macroend

Section "Install"
    SetOutPath $PLUGINSDIR
    !insertmacro LumivaneBuilds PackBuild
    StrCpy $Failed ""
    StrCpy $KeptBackups ""
    Call StageSetupFolder
    ${If} $Failed != ""
        Call FailInstall
    ${EndIf}
    ${Do}
        StrCpy $Blocked ""
        StrCpy $BlockedLink ""
        StrCpy $KeptBackups ""
        !insertmacro ForEachSelected CheckTarget
        ${If} $Blocked == ""
            !insertmacro TestPoint copy
            !insertmacro ForEachSelected CopyTarget
            ${If} $Blocked != ""
                !insertmacro TestPoint rollback
                !insertmacro ForEachSelected UndoTarget
            ${EndIf}
        ${EndIf}
        ${If} $Blocked == ""
            ${Break}
        ${EndIf}
        Call DescribeRollBack
        Call RefuseLinkedTarget
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Setup cannot write to the plug-in folder of $BlockedHost:$\r$\n$Blocked$\r$\n$\r$\nA running host keeps its plug-ins open, and the folder may need administrator rights. Close the host, then choose Retry.$\r$\n$\r$\n$RollBack" /SD IDCANCEL IDRETRY retry
        Call DropStaged
        SetErrorLevel ${EXIT_NOT_WRITABLE}
        Abort "Nothing was installed: $Blocked cannot be written."
        retry:
    ${Loop}

    ; The copies stay undoable until the uninstaller can take them away.
    !insertmacro TestPoint commit
    Call Register
    ${If} $Failed == ""
        Call CommitSetupFolder
    ${EndIf}
    ${If} $Failed != ""
        !insertmacro TestPoint rollback
        !insertmacro ForEachSelected UndoTarget
        Call FailInstall
    ${EndIf}
    !insertmacro TestPoint drop
    !insertmacro ForEachSelected DropBackup
    Call ComposeFinishText
    SetErrorLevel ${EXIT_DONE}
SectionEnd

; ---------------------------------------------------------------------------
; Uninstalling: exactly the recorded files, the record, the uninstaller and
; its registration. A file that cannot be removed stays recorded, and so does
; the registration, so that the uninstaller can be run again. The record may
; be writable by others (a setup folder chosen outside Program Files): a
; line is acted on only when it names a plug-in file as a setup writes it,
; and never through a link.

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
        StrCpy $Probe $7
        Call un.CheckRecordLine
        ${If} $Verdict != 1
            ${If} $7 != ""
                DetailPrint "Left alone, not a file a setup writes: $7"
            ${EndIf}
            ${Continue}
        ${EndIf}
        !insertmacro TestPoint remove
        ${Do}
            ; At the moment of the delete: a folder on the way may have
            ; become a link since the line was read.
            Call un.FindLink
            ${If} $Linked != ""
                DetailPrint "Left alone, $Linked is a link: $7"
                MessageBox MB_OK|MB_ICONEXCLAMATION "The filter is left in:$\r$\n$7$\r$\n$\r$\n$Linked is a link (a junction or symbolic link): the uninstaller does not delete through links. Delete the file by hand." /SD IDOK
                FileWriteUTF16LE $5 "$7$\r$\n"
                IntOp $Kept $Kept + 1
                ${Break}
            ${EndIf}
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
    StrCpy $1 "$INSTDIR\${RECORD}.new"
    StrCpy $2 "$INSTDIR\${RECORD}"
    System::Call 'kernel32::MoveFileExW(w r1, w r2, i 9) i .r3'
    ${If} $Kept > 0
        SetErrorLevel ${EXIT_NOT_WRITABLE}
        Abort "$Kept file(s) could not be removed; run the uninstaller again after closing the hosts or removing the links."
    ${EndIf}
    Delete "$INSTDIR\${RECORD}"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir $INSTDIR
    DeleteRegKey HKLM "${UNINST_KEY}"
    SetErrorLevel ${EXIT_DONE}
SectionEnd
