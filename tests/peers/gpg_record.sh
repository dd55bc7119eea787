#!/bin/sh
# A recording gpg: appends its arguments (one a line, then a line "----") to $GPG_RECORD when set,
# then runs the real gpg with them, its descriptors untouched.
if [ -n "$GPG_RECORD" ]; then
  { for a in "$@"; do printf '%s\n' "$a"; done; echo ----; } >> "$GPG_RECORD"
fi
exec /usr/bin/gpg "$@"
