; Tessivar's installer: for the current user, without administrator rights, into a folder the user can
; write (the program writes its report and, where c:\ is closed to it, its statement log beside itself).
; scripts/windows-build passes VERSION, STAGE (the folder to install), UNINSTALL_LIST and OUT_FILE.

Unicode true
; The default 32-bit installer installs nothing on a 64-bit-only Wine, and the program is 64-bit anyway.
Target amd64-unicode
SetCompressor /SOLID lzma

!define APP "Tessivar"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"

Name "${APP} ${VERSION}"
OutFile "${OUT_FILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Tessivar"
  SetOutPath "$INSTDIR"
  File /r /x sistema_quv.ini "${STAGE}\*.*"
  ; An upgrade keeps the branch's configuration.
  IfFileExists "$INSTDIR\sistema_quv.ini" +2 0
    File "${STAGE}\sistema_quv.ini"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\tessivar.exe" "" "$INSTDIR\tessivar.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tessivar.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Exactly the files installed, never a recursive delete of a folder the user may have chosen.
  !include "${UNINSTALL_LIST}"
  ; What the program writes beside itself.
  Delete "$INSTDIR\reldiv.txt"
  Delete "$INSTDIR\listadivergencia.txt"
  Delete "$INSTDIR\listadivergencia.anterior*.txt"
  Delete "$INSTDIR\listanews.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${APP}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
