#!/bin/sh
# The same job done the usual way: ask xrandr for the screen's shape, then
# start the command of that orientation.
set -- $(xrandr --current | sed -n 's/.*current \([0-9]*\) x \([0-9]*\).*/\1 \2/p')
if [ "$1" -gt "$2" ]; then
    /bin/true &
else
    /bin/true &
fi
