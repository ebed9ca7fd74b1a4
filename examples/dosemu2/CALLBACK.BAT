@ECHO OFF
REM CALLBACK.BAT: TriBBS in dosemu2 runs it during the call. A call-back
REM verifier confirms the caller (exit code 0); a caller below level 100
REM is raised to 100 with 30 more minutes (UPLIFT), the new level is checked
REM (GATEKEEP), and the door is timed into C:\TRIBBS\DOOR.LOG (DURATION).
REM dosemu2 runs host programs with UNIX (only those listed in $_unix_exec)
REM and turns every exit code but 0 into 192, so FLAGRUN runs each one and
REM leaves EXITn.FLG for exit code n, and what the program printed as
REM OUTPUT.TXT, in C:\TRIBBS\FLAGS. Forward slashes keep the paths whole
REM on their way through the host.
CD \TRIBBS\DOORS\RECALL
RECALL.EXE
IF ERRORLEVEL 1 GOTO NOTVERIFIED
unix /usr/local/bin/flagrun C:/TRIBBS/FLAGS gatekeep /D:C:/TRIBBS /S:100
IF EXIST C:\TRIBBS\FLAGS\EXIT2.FLG GOTO ABOVE
IF EXIST C:\TRIBBS\FLAGS\EXIT1.FLG GOTO EQUAL
IF NOT EXIST C:\TRIBBS\FLAGS\EXIT0.FLG GOTO TROUBLE
unix /usr/local/bin/flagrun C:/TRIBBS/FLAGS uplift /D:C:/TRIBBS /U:C:/TRIBBS /S:100 /T+:30
IF NOT EXIST C:\TRIBBS\FLAGS\EXIT0.FLG GOTO TROUBLE
unix /usr/local/bin/flagrun C:/TRIBBS/FLAGS gatekeep /D:C:/TRIBBS /S:100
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
unix /usr/local/bin/flagrun C:/TRIBBS/FLAGS duration -START
CALL TW2002.BAT
unix /usr/local/bin/flagrun C:/TRIBBS/FLAGS duration -END C:/TRIBBS/DOOR.LOG
IF NOT EXIST C:\TRIBBS\FLAGS\EXIT0.FLG ECHO The door's time was not logged.
CD \TRIBBS
