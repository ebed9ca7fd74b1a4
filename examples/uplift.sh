#!/bin/sh
# The same on the host, for a board whose C: drive is /srv/bbs: the
# emulator's batch file runs this through its way of starting host commands.
export DOS_DRIVE_C=/srv/bbs
if /usr/local/bin/callback-verifier; then
  /usr/local/bin/uplift '/D:C:\TRIBBS' '/U:C:\TRIBBS\MWORK' /S:100 /T+:30 < /dev/null
fi
