@ECHO OFF
REM CHECK.BAT: run it in dosemu2 as a door, in a call of your own on node
REM NODE, once the board is set up and after any change (README: "Running
REM the programs from the board"), so that the node's drop files are there.
REM It goes the way a call goes, for node NODE, and says what is right and
REM what to fix, on the screen and in C:\TRIBBS\CHECKn.TXT. FLAGRUN adds
REM what only the host can see. Nothing of the board is changed.
SET NODE=1
ECHO Set-up check of node %NODE%, from inside dosemu2 > C:\TRIBBS\CHECK%NODE%.TXT
IF EXIST C:\TRIBBS\USERS.DAT GOTO USERS
ECHO WRONG: C:\TRIBBS\USERS.DAT is not there: is drive C the board's folder? >> C:\TRIBBS\CHECK%NODE%.TXT
GOTO NODE
:USERS
ECHO Right: C:\TRIBBS\USERS.DAT is there. >> C:\TRIBBS\CHECK%NODE%.TXT
:NODE
IF EXIST C:\TRIBBS\NODE%NODE%\TRIBBS.SYS GOTO DROP
ECHO WRONG: no TRIBBS.SYS in C:\TRIBBS\NODE%NODE%: run the check as a door, in a call on this node. >> C:\TRIBBS\CHECK%NODE%.TXT
GOTO HOST
:DROP
ECHO Right: the node's drop files are in C:\TRIBBS\NODE%NODE%. >> C:\TRIBBS\CHECK%NODE%.TXT
:HOST
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG DEL C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\OUTPUT.TXT DEL C:\TRIBBS\NODE%NODE%\FLAGS\OUTPUT.TXT
unix /usr/local/bin/flagrun C:/TRIBBS/NODE%NODE%/FLAGS check C:/TRIBBS/USERS.DAT C:/TRIBBS/NODE%NODE% C:/TRIBBS/CHECK%NODE%.TXT
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\EXIT0.FLG GOTO SEEN
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\FAIL.FLG GOTO SEEN
ECHO WRONG: FLAGRUN left no flag. Either it did not run (not where the UNIX >> C:\TRIBBS\CHECK%NODE%.TXT
ECHO   lines say, not in $_unix_exec, or dosemu2 runs as root), or it could not >> C:\TRIBBS\CHECK%NODE%.TXT
ECHO   make C:\TRIBBS\NODE%NODE%\FLAGS (DOS_DRIVE_C not set to the folder that is >> C:\TRIBBS\CHECK%NODE%.TXT
ECHO   drive C, or C:\TRIBBS\NODE%NODE% missing). dosemu2's own output shows why. >> C:\TRIBBS\CHECK%NODE%.TXT
GOTO END
:SEEN
ECHO Right: FLAGRUN ran on the host, and its flags are seen. What it saw: >> C:\TRIBBS\CHECK%NODE%.TXT
TYPE C:\TRIBBS\NODE%NODE%\FLAGS\OUTPUT.TXT >> C:\TRIBBS\CHECK%NODE%.TXT
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG DEL C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG
unix /usr/local/bin/flagrun C:/TRIBBS/NODE%NODE%/FLAGS gatekeep /D:C:/TRIBBS/NODE%NODE% /S:0
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\FAIL.FLG GOTO GATEFAIL
IF NOT EXIST C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG GOTO GATEFAIL
ECHO Right: GATEKEEP read the node's TRIBBS.SYS through FLAGRUN. >> C:\TRIBBS\CHECK%NODE%.TXT
GOTO END
:GATEFAIL
ECHO WRONG: GATEKEEP could not read the node's TRIBBS.SYS through FLAGRUN: >> C:\TRIBBS\CHECK%NODE%.TXT
TYPE C:\TRIBBS\NODE%NODE%\FLAGS\OUTPUT.TXT >> C:\TRIBBS\CHECK%NODE%.TXT
:END
ECHO End of the check. >> C:\TRIBBS\CHECK%NODE%.TXT
TYPE C:\TRIBBS\CHECK%NODE%.TXT
