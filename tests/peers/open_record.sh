#!/bin/sh
# A stand-in for the desktop's handler: appends the address it was given to $OPEN_RECORD.
printf '%s\n' "$*" >> "${OPEN_RECORD:?}"
