@ECHO OFF
REM A door's drop batch file, for a board that runs the programs itself
REM (DOS, or Windows): callers at level 100 or above get the full door, the
REM others the guest door. GATEKEEP's exit codes: 0 lower, 1 equal, 2 higher,
REM 10 usage; 1 is also its answer when TRIBBS.SYS is missing or short, so
REM the batch file makes sure TRIBBS.SYS is there first, and any doubt goes
REM to the guest door. IF ERRORLEVEL n is true for n and every code above
REM it, so the highest code is tested first. Node n's drop files are in
REM C:\TRIBBS\NODEn. For a gate where even a short TRIBBS.SYS must not
REM pass, run GATEKEEP through FLAGRUN as the emulator examples do: FAIL.FLG
REM then tells a failure from "equal".
SET NODE=1
IF NOT EXIST C:\TRIBBS\NODE%NODE%\TRIBBS.SYS GOTO TROUBLE
GATEKEEP "/D:C:\TRIBBS\NODE%NODE%" /S:100
IF ERRORLEVEL 3 GOTO TROUBLE
IF ERRORLEVEL 1 GOTO FULL
GOTO GUEST
:FULL
CD \DOORS\FULL
CALL FULLDOOR.BAT
GOTO DONE
:TROUBLE
ECHO Your level could not be checked; the guest door opens instead.
:GUEST
CD \DOORS\GUEST
CALL GUESTDR.BAT
:DONE
CD \TRIBBS
