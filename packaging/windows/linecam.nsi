; The Windows setup of one width, made by tools/windows/windows-package.sh:
;   makensis -DVERSION=0.1 -DWIDTH=64 -DFILES=<files.nsh> -DDRIVER_FILE=<kelvo32.dll>
;            -DOUTFILE=<setup.exe> [-DICON=<linecam.ico>] [-DWIZARD_BITMAP=<164x314.bmp>] linecam.nsi
; FILES has the macros InstallFiles, RemoveFiles and RemoveFolders, listing
; each file (and folder) of the program's folder but kelvo32.dll, all made
; from the same folder: the uninstaller removes what the setup put there and
; nothing else.
;
; A running linecam of this install holds its files: Windows deletes none of
; them. So the uninstaller, and the setup over an installed copy, first see
; whether it runs (Windows refuses to open a running program's file for
; writing). Asked, they say so and let the user close it and retry, or
; cancel with nothing changed; silent (/S), they end with exit code 2 and
; change nothing. The entry goes only once the files have gone.
;
; Per machine, into Program Files (the 32-bit program into Program Files (x86)
; on 64-bit Windows). The installed-programs entry of each width lives in its
; own registry view, so both widths can be installed side by side.
;
; kelvo32.dll: the simulated driver goes in only where the folder has none.
; A kelvo32.dll already there is the maker's, put there by the user, and no
; reinstall or upgrade replaces it; the uninstaller removes kelvo32.dll only
; while it is still the one the setup put there (its size and time, kept in
; the entry), so the maker's library stays, and with it the folder.

!ifndef VERSION | WIDTH | FILES | DRIVER_FILE | OUTFILE
  !error "VERSION, WIDTH, FILES, DRIVER_FILE and OUTFILE must be defined"
!endif

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh
!include ${FILES}

!define PRODUCT "linecam"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\linecam"
!define DRIVER "kelvo32.dll"
!if ${WIDTH} == 64
  !define PROGRAM_FILES "$PROGRAMFILES64"
  !define SHORTCUT "linecam"
!else
  !define PROGRAM_FILES "$PROGRAMFILES32"
  !define SHORTCUT "linecam (32-bit)"
!endif

Name "linecam ${VERSION} (${WIDTH}-bit)"
OutFile "${OUTFILE}"
InstallDir "${PROGRAM_FILES}\linecam"
BrandingText "linecam ${VERSION}"
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!ifdef WIZARD_BITMAP
  !define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
  !define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!endif

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "linecam"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "linecam ${VERSION} (${WIDTH}-bit) setup"
VIAddVersionKey "LegalCopyright" ""

!define MUI_FINISHPAGE_RUN "$INSTDIR\linecam.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The registry view and the folder of this width.
!macro UseWidth
  !if ${WIDTH} == 64
    SetRegView 64
  !endif
  SetShellVarContext all
!macroend

; "size high low" of the file, or "" when there is none.
!macro FileStamp FILE OUT
  Push $R0
  Push $R1
  Push $R2
  StrCpy ${OUT} ""
  ClearErrors
  FileOpen $R0 "${FILE}" r
  ${IfNot} ${Errors}
    FileSeek $R0 0 END $R1
    FileClose $R0
    GetFileTime "${FILE}" $R2 $R0
    StrCpy ${OUT} "$R1 $R2 $R0"
  ${EndIf}
  Pop $R2
  Pop $R1
  Pop $R0
!macroend

;   exit code of a setup or uninstaller stopped with nothing changed
!define EXIT_NOTHING_CHANGED 2

; Waits until no linecam runs from $INSTDIR: the user closes it and retries,
; or cancels and the setup (uninstaller) ends, nothing changed. Silent, it
; ends at once with EXIT_NOTHING_CHANGED. Opening for appending writes
; nothing: the file stays as it is.
!macro WaitForProgramClosedFunction UN
Function ${UN}WaitForProgramClosed
  Push $0
  retry:
  ${If} ${FileExists} "$INSTDIR\linecam.exe"
    ClearErrors
    FileOpen $0 "$INSTDIR\linecam.exe" a
    ${If} ${Errors}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "linecam is running from $INSTDIR.$\r$\n$\r$\nClose it, then choose Retry. Cancel leaves everything as it is." /SD IDCANCEL IDRETRY retry
      SetErrorLevel ${EXIT_NOTHING_CHANGED}
      Quit
    ${EndIf}
    FileClose $0
  ${EndIf}
  Pop $0
FunctionEnd
!macroend
!insertmacro WaitForProgramClosedFunction ""
!insertmacro WaitForProgramClosedFunction "un."

Function .onInit
  !if ${WIDTH} == 64
    ${IfNot} ${RunningX64}
      MessageBox MB_ICONSTOP "This is the 64-bit linecam; this Windows is 32-bit. Use linecam-${VERSION}-win32-setup.exe." /SD IDOK
      Abort
    ${EndIf}
  !endif
  !insertmacro UseWidth
  ; An earlier install of this width is upgraded where it is.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Section "linecam"
  !insertmacro UseWidth
  ; An earlier install goes first, by its own uninstaller, which knows its
  ; files; run in place (_?=) so that it is done when ExecWait returns.
  ; An uninstaller that refuses (the program was started meanwhile) has
  ; changed nothing: neither does the setup.
  Call WaitForProgramClosed
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR' $0
    ${If} $0 != 0
      MessageBox MB_ICONSTOP "The installed linecam in $INSTDIR could not be removed (code $0); nothing was changed." /SD IDOK
      SetErrorLevel ${EXIT_NOTHING_CHANGED}
      Quit
    ${EndIf}
    Delete "$INSTDIR\uninstall.exe"
  ${EndIf}

  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles
  ${IfNot} ${FileExists} "$INSTDIR\${DRIVER}"
    SetOutPath "$INSTDIR"
    File "${DRIVER_FILE}"
    !insertmacro FileStamp "$INSTDIR\${DRIVER}" $1
    WriteRegStr HKLM "${UNINSTALL_KEY}" "SimulatedDriver" $1
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}.lnk" "$INSTDIR\linecam.exe" "" "$INSTDIR\linecam.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "linecam ${VERSION} (${WIDTH}-bit)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\linecam.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "linecam"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  !insertmacro UseWidth
  ; A copy of the uninstaller run from elsewhere would take the entry away
  ; from the files it lists.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
    MessageBox MB_ICONSTOP "This uninstaller is in $INSTDIR, but linecam is installed in $\"$0$\"; nothing was changed." /SD IDOK
    SetErrorLevel ${EXIT_NOTHING_CHANGED}
    Quit
  ${EndIf}
  Call un.WaitForProgramClosed
FunctionEnd

Section "Uninstall"
  !insertmacro UseWidth
  ; Started between the question and here, the program keeps its files:
  ; then the entry stays too, and the uninstall can be run again.
  ClearErrors
  !insertmacro RemoveFiles
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "Some of linecam's files in $INSTDIR are in use and stay; close linecam and uninstall again." /SD IDOK
    SetErrorLevel ${EXIT_NOTHING_CHANGED}
    Quit
  ${EndIf}
  !insertmacro RemoveFolders
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "SimulatedDriver"
  !insertmacro FileStamp "$INSTDIR\${DRIVER}" $1
  ${If} $0 != ""
  ${AndIf} $0 == $1
    Delete "$INSTDIR\${DRIVER}"
  ${EndIf}
  Delete "$SMPROGRAMS\${SHORTCUT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: what the user put there stays, the maker's library too.
  RMDir "$INSTDIR"
SectionEnd
