@ECHO OFF
REM CALLBACK.BAT: TriBBS in DOSBox-X runs it during the call. A call-back
REM verifier confirms the caller (exit code 0); a caller below level 100
REM is raised to 100 with 30 more minutes (UPLIFT), the new level is checked
REM (GATEKEEP), and the door is timed into C:\TRIBBS\DOOR.LOG (DURATION).
REM DOSBox-X runs host programs with START and hands no exit code back, so
REM FLAGRUN runs each one and leaves EXITn.FLG for exit code n, and what
REM the program printed as OUTPUT.TXT, in C:\TRIBBS\FLAGS. START passes
REM its line to /bin/sh: the paths in it take forward slashes.
CD \TRIBBS\DOORS\RECALL
RECALL.EXE
IF ERRORLEVEL 1 GOTO NOTVERIFIED
START flagrun C:/TRIBBS/FLAGS gatekeep /D:C:/TRIBBS /S:100
IF EXIST C:\TRIBBS\FLAGS\EXIT2.FLG GOTO ABOVE
IF EXIST C:\TRIBBS\FLAGS\EXIT1.FLG GOTO EQUAL
IF NOT EXIST C:\TRIBBS\FLAGS\EXIT0.FLG GOTO TROUBLE
START flagrun C:/TRIBBS/FLAGS uplift /D:C:/TRIBBS /U:C:/TRIBBS /S:100 /T+:30
IF NOT EXIST C:\TRIBBS\FLAGS\EXIT0.FLG GOTO TROUBLE
START flagrun C:/TRIBBS/FLAGS gatekeep /D:C:/TRIBBS /S:100
IF NOT EXIST C:\TRIBBS\FLAGS\EXIT1.FLG GOTO TROUBLE
ECHO Verified: your level is now 100, with 30 more minutes today.
GOTO DOOR
:ABOVE
ECHO Verified before: your level is above 100.
GOTO DOOR
:EQUAL
ECHO Verified before: your level is 100.
GOTO DOOR
:NOTVERIFIED
ECHO Not verified: your level stays as it was.
GOTO DOOR
:TROUBLE
ECHO Your level could not be raised; the sysop will see to it.
TYPE C:\TRIBBS\FLAGS\OUTPUT.TXT
:DOOR
CD \TRIBBS\DOORS\TRADEWAR
START flagrun C:/TRIBBS/FLAGS duration -START
CALL TW2002.BAT
START flagrun C:/TRIBBS/FLAGS duration -END C:/TRIBBS/DOOR.LOG
IF NOT EXIST C:\TRIBBS\FLAGS\EXIT0.FLG ECHO The door's time was not logged.
CD \TRIBBS
