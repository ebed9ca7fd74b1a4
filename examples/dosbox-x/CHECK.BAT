@ECHO OFF
REM CHECK.BAT: run it in DOSBox-X as a door, in a call of your own on node
REM NODE, once the board is set up and after any change (README: "Running
REM the programs from the board"), so that the node's drop files are there.
REM It goes the way a call goes, for node NODE, and says what is right and
REM what to fix, on the screen and in C:\TRIBBS\CHECKn.TXT. FLAGRUN adds
REM what only the host can see. Nothing of the board is changed.
SET NODE=1
ECHO Set-up check of node %NODE%, from inside DOSBox-X > C:\TRIBBS\CHECK%NODE%.TXT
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
START flagrun 'C:/TRIBBS/NODE%NODE%/FLAGS' check 'C:/TRIBBS/USERS.DAT' 'C:/TRIBBS/NODE%NODE%' 'C:/TRIBBS/CHECK%NODE%.TXT'
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\EXIT0.FLG GOTO SEEN
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\FAIL.FLG GOTO SEEN
ECHO WRONG: FLAGRUN left no flag that DOSBox-X can see. Either it did not run >> C:\TRIBBS\CHECK%NODE%.TXT
ECHO   (not on DOSBox-X's PATH, or startcmd=true missing), or it could not make >> C:\TRIBBS\CHECK%NODE%.TXT
ECHO   C:\TRIBBS\NODE%NODE%\FLAGS (DOS_DRIVE_C not set to the folder mounted as C, >> C:\TRIBBS\CHECK%NODE%.TXT
ECHO   or C:\TRIBBS\NODE%NODE% missing), or drive C is mounted without -nocachedir. >> C:\TRIBBS\CHECK%NODE%.TXT
ECHO   DOSBox-X's own output on the host shows FLAGRUN's reason. >> C:\TRIBBS\CHECK%NODE%.TXT
GOTO END
:SEEN
ECHO Right: FLAGRUN ran on the host, and DOSBox-X sees its flags. What it saw: >> C:\TRIBBS\CHECK%NODE%.TXT
TYPE C:\TRIBBS\NODE%NODE%\FLAGS\OUTPUT.TXT >> C:\TRIBBS\CHECK%NODE%.TXT
IF EXIST C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG DEL C:\TRIBBS\NODE%NODE%\FLAGS\*.FLG
START flagrun 'C:/TRIBBS/NODE%NODE%/FLAGS' gatekeep '/D:C:/TRIBBS/NODE%NODE%' /S:0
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
