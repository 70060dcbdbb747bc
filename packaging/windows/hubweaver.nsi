; The Windows installer (makensis, from scripts/package-windows). It installs
; for the current user only, without administrator rights, under the user's
; local programs folder, so the settings file and the day logs can stay beside
; hubweaver.exe as in the zip. The uninstaller removes the program, its Start
; Menu shortcut and its entry in the list of installed programs, and keeps the
; settings and the day logs. The shortcut starts hubweaver.exe, which opens the
; window with no console; hubweaver.com beside it serves commands typed in a console.
;
; makensis -DVERSION=... -DSTAGING=folder -DOUTFILE=setup.exe hubweaver.nsi

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Hubweaver"

Name "Hubweaver ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Hubweaver"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Hubweaver"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGING}\hubweaver.exe"
  File "${STAGING}\hubweaver.com"
  File "${STAGING}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Hubweaver"
  CreateShortcut "$SMPROGRAMS\Hubweaver\Hubweaver.lnk" "$INSTDIR\hubweaver.exe" "" "$INSTDIR\hubweaver.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Hubweaver"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\hubweaver.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\hubweaver.exe"
  Delete "$INSTDIR\hubweaver.com"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\Hubweaver\Hubweaver.lnk"
  RMDir "$SMPROGRAMS\Hubweaver"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Removed only when empty: the settings file and the day logs stay.
  RMDir "$INSTDIR"
SectionEnd
