#!/bin/sh
# A stand-in PGP program: records its arguments (one a line) and standard input beside $PGP_RECORD,
# and the pass phrase read from the descriptor PGPPASSFD names; then prints $PGP_LISTING when set
# and sleeps $PGP_SLEEP seconds when set.
out=${PGP_RECORD:?}
for a in "$@"; do printf '%s\n' "$a"; done > "$out.args"
cat > "$out.stdin"
if [ -n "$PGPPASSFD" ]; then cat "/dev/fd/$PGPPASSFD" > "$out.pass"; fi
if [ -n "$PGP_LISTING" ]; then cat "$PGP_LISTING"; fi
if [ -n "$PGP_SLEEP" ]; then sleep "$PGP_SLEEP"; fi
exit 3
