; Points where a test build (build_setup.sh --test-points, which defines
; TEST_POINTS) of the setup and its uninstaller waits while a test changes
; the machine: a moment between two steps that no timing could hit. The
; release has none of it: TestPoint is then empty.
;
; Point NAME is armed by a file NAME in the folder $LUMIVANE_SETUP_POINTS.
; Reaching it, the program deletes that file, writes NAME.reached, and goes
; on once NAME.go is there (after two minutes at most), deleting it.

!ifdef TEST_POINTS
!macro TestPointFunction UN
Function ${UN}TestPoint
    Exch $0
    Push $1
    Push $2
    ReadEnvStr $1 LUMIVANE_SETUP_POINTS
    ${If} $1 != ""
    ${AndIf} ${FileExists} "$1\$0"
        Delete "$1\$0"
        FileOpen $2 "$1\$0.reached" w
        FileClose $2
        StrCpy $2 0
        ${DoUntil} ${FileExists} "$1\$0.go"
            ${If} $2 >= 1200
                ${Break}
            ${EndIf}
            Sleep 100
            IntOp $2 $2 + 1
        ${Loop}
        Delete "$1\$0.go"
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
FunctionEnd
!macroend
!insertmacro TestPointFunction ""
!insertmacro TestPointFunction "un."
!endif

!macro TestPoint NAME
!ifdef TEST_POINTS
    Push "${NAME}"
!ifdef __UNINSTALL__
    Call un.TestPoint
!else
    Call TestPoint
!endif
!endif
!macroend
