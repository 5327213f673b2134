#!/bin/sh
# An encoder that ends at once (status 0) but leaves a helper process behind
# that keeps its input open without reading it; the helper's pid goes to the
# file named first.
exec 3<&0
sleep 30 <&3 3<&- &
exec 3<&-
echo $! > "$1"
exit 0
