#!/bin/sh
# GATEKEEP for a board in dosemu2. dosemu2's "unix" command passes only exit
# code 0 through (any other code arrives as ERRORLEVEL 192), so this wrapper
# always ends with 0 and leaves the verdict as a flag file that the batch
# file tests with IF EXIST:
#
#   unix /usr/local/bin/dosemu2-gatekeep.sh 100
#   IF EXIST C:\TRIBBS\GATE2.FLG GOTO HIGHER
#   IF EXIST C:\TRIBBS\GATE1.FLG GOTO EQUAL
#   IF EXIST C:\TRIBBS\GATE0.FLG GOTO LOWER
#   GOTO TROUBLE
#
# List this script's full path in $_unix_exec in dosemu2's configuration.
board=/srv/bbs/tribbs
rm -f "$board"/GATE?.FLG
/usr/local/bin/gatekeep "/D:$board" "/S:$1" < /dev/null > /dev/null
code=$?
case $code in
  0|1|2) : > "$board/GATE$code.FLG" ;;
esac
exit 0
