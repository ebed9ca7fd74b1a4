@ECHO OFF
REM Times a door: DURATION stamps the start in DURATION.TIM in the current
REM folder, and at the end appends the elapsed time and the date to DOOR.LOG.
REM Both calls must run in the same folder.
CD \BBS\DOORS\TRADEWAR
DURATION -START
CALL TW2002.BAT
DURATION -END C:\BBS\DATA\DOOR.LOG
IF ERRORLEVEL 30 ECHO DURATION could not log the time (no stamp, or the log is not writable).
CD \BBS
