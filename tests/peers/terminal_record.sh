#!/bin/sh
# A stand-in terminal emulator: notes that it ran, drops "-e" and runs the rest in the foreground.
[ -n "$TERMINAL_RECORD" ] && echo ran >> "$TERMINAL_RECORD"
[ "$1" = "-e" ] && shift
exec "$@"
