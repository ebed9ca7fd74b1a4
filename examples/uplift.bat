@ECHO OFF
REM Run from TriBBS during the call, after a call-back verifier. When the
REM verifier confirms the caller (exit code 0 here), UPLIFT raises the level
REM to 100 and adds 30 minutes, in USERS.DAT and in the drop files, so the
REM caller has the new level before hanging up.
CD \TRIBBS\DOORS\RECALL
RECALL.EXE
IF ERRORLEVEL 1 GOTO NOTVERIFIED
UPLIFT /D:C:\TRIBBS /U:C:\TRIBBS\MWORK /S:100 /T+:30
IF ERRORLEVEL 1 ECHO UPLIFT could not raise the level; see its messages.
GOTO DONE
:NOTVERIFIED
ECHO The caller was not verified; the level stays as it was.
:DONE
CD \TRIBBS
