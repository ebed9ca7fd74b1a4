@ECHO OFF
REM Run from TriBBS during the call, after a call-back verifier, for a
REM board that runs the programs itself (DOS, or Windows). When the
REM verifier confirms the caller (exit code 0 here), UPLIFT raises the level
REM to 100 and adds 30 minutes, in USERS.DAT and in the drop files of node
REM NODE (C:\TRIBBS\NODEn), so the caller has the new level before hanging
REM up. UPLIFT ends with 0 only when all of it was done.
SET NODE=1
CD \TRIBBS\DOORS\RECALL
RECALL.EXE
IF ERRORLEVEL 1 GOTO NOTVERIFIED
IF NOT EXIST C:\TRIBBS\NODE%NODE%\TRIBBS.SYS GOTO TROUBLE
UPLIFT "/D:C:\TRIBBS\NODE%NODE%" "/U:C:\TRIBBS" /S:100 /T+:30
IF ERRORLEVEL 1 GOTO TROUBLE
ECHO Verified: your level is now 100, with 30 more minutes today.
GOTO DONE
:TROUBLE
ECHO Your new level could not be confirmed; the sysop will see to it.
GOTO DONE
:NOTVERIFIED
ECHO The caller was not verified; the level stays as it was.
:DONE
CD \TRIBBS
