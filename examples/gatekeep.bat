@ECHO OFF
REM A door's drop batch file: callers at level 100 or above get the full
REM door, the others the guest door. GATEKEEP's exit codes: 0 lower,
REM 1 equal (also: a switch or TRIBBS.SYS missing), 2 higher, 10 usage.
REM IF ERRORLEVEL n is true for n and every code above it, so the highest
REM code is tested first.
GATEKEEP /D:C:\TRIBBS /S:100
IF ERRORLEVEL 10 GOTO TROUBLE
IF ERRORLEVEL 1 GOTO FULL
GOTO GUEST
:FULL
CD \DOORS\FULL
CALL FULLDOOR.BAT
GOTO DONE
:GUEST
CD \DOORS\GUEST
CALL GUESTDR.BAT
GOTO DONE
:TROUBLE
ECHO GATEKEEP could not run: check its command line.
:DONE
CD \TRIBBS
