@ECHO OFF
REM Times a door: DURATION stamps the start in DURATION.TIM in the current
REM folder, and at the end appends the elapsed time and the date to DOOR.LOG.
REM Both calls must run in the same folder, and two nodes must not share
REM it: each node times its doors from a folder of its own (NODE).
SET NODE=1
CD \TRIBBS\NODE%NODE%
DURATION -START
IF ERRORLEVEL 1 ECHO The door's time cannot be logged (no stamp could be made).
CD \TRIBBS\DOORS\TRADEWAR
CALL TW2002.BAT
CD \TRIBBS\NODE%NODE%
DURATION -END "C:\TRIBBS\DOOR.LOG"
IF ERRORLEVEL 1 ECHO The door's time could not be confirmed as logged.
CD \TRIBBS
