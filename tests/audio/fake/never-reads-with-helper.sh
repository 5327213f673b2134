#!/bin/sh
# An encoder that hangs without reading, having handed its input to a helper
# process that does not read either; the helper's pid goes to the file named
# first.  (A background command gets /dev/null as input unless it is
# redirected explicitly.)
exec 3<&0
sleep 30 <&3 3<&- &
exec 3<&-
echo $! > "$1"
wait
