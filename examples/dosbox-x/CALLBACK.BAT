@ECHO OFF
REM CALLBACK.BAT: TriBBS in DOSBox-X runs it during the call. A call-back
REM verifier confirms the caller (exit code 0); a caller below level 100
REM is raised to 100 with 30 more minutes (UPLIFT), the new level is checked
REM (GATEKEEP), and the door is timed into C:\TRIBBS\DOOR.LOG (DURATION).
REM DOSBox-X runs host programs with START and hands no exit code back, so
REM FLAGRUN runs each one and leaves EXITn.FLG for an answer n, or FAIL.FLG
REM when the program failed, and what it printed as OUTPUT.TXT.
REM NODE: the node this copy runs for. Node n's drop files are in
REM C:\TRIBBS\NODEn, its flags in C:\TRIBBS\NODEn\FLAGS: two nodes never
REM read each other's flags. Before each call the old flags are deleted,
REM so that a call that never ran cannot pass for one that did.
REM START hands its line to /bin/sh: the single quotes keep each path
REM whole, and keep DOSBox-X from rewriting it into a host path.
SET NODE=1
CD \TRIBBS\DOORS\RECALL
RECALL.EXE
IF ERRORLEVEL 1 GOTO NOTVERIFIED
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG DEL C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\OUTPUT.TXT DEL C:\TRIBBS\NODE%NODE%\FLAGS\OUTPUT.TXT
START flagrun 'C:/TRIBBS/NODE%NODE%/FLAGS' gatekeep '/D:C:/TRIBBS/NODE%NODE%' /S:100
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\FAIL.FLG GOTO TROUBLE
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\EXIT2.FLG GOTO ABOVE
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\EXIT1.FLG GOTO EQUAL
IF NOT EXIST C:\TRIBBS\NODE%NODE%\FLAGS\EXIT0.FLG GOTO TROUBLE
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG DEL C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\OUTPUT.TXT DEL C:\TRIBBS\NODE%NODE%\FLAGS\OUTPUT.TXT
START flagrun 'C:/TRIBBS/NODE%NODE%/FLAGS' uplift '/D:C:/TRIBBS/NODE%NODE%' '/U:C:/TRIBBS' /S:100 /T+:30
IF NOT EXIST C:\TRIBBS\NODE%NODE%\FLAGS\EXIT0.FLG GOTO TROUBLE
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG DEL C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\OUTPUT.TXT DEL C:\TRIBBS\NODE%NODE%\FLAGS\OUTPUT.TXT
START flagrun 'C:/TRIBBS/NODE%NODE%/FLAGS' gatekeep '/D:C:/TRIBBS/NODE%NODE%' /S:100
IF NOT EXIST C:\TRIBBS\NODE%NODE%\FLAGS\EXIT1.FLG GOTO TROUBLE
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
ECHO Your new level could not be confirmed; the sysop will see to it.
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\OUTPUT.TXT TYPE C:\TRIBBS\NODE%NODE%\FLAGS\OUTPUT.TXT
:DOOR
CD \TRIBBS\DOORS\TRADEWAR
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG DEL C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG
START flagrun 'C:/TRIBBS/NODE%NODE%/FLAGS' duration -START
CALL TW2002.BAT
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG DEL C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG
START flagrun 'C:/TRIBBS/NODE%NODE%/FLAGS' duration -END 'C:/TRIBBS/DOOR.LOG'
IF NOT EXIST C:\TRIBBS\NODE%NODE%\FLAGS\EXIT0.FLG ECHO The door's time could not be confirmed as logged.
CD \TRIBBS
