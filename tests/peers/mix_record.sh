#!/bin/sh
# A stand-in Mixmaster: records its arguments (one a line) in $MIX_RECORD.args and the input file
# (its first argument) in $MIX_RECORD.input, then writes the file after "-o" as a remailer packet
# around that input, unless $MIX_NO_OUTPUT is set.
out=${MIX_RECORD:?}
for a in "$@"; do printf '%s\n' "$a"; done > "$out.args"
cp "$1" "$out.input"
[ -n "$MIX_NO_OUTPUT" ] && exit 1
target=
prev=
for a in "$@"; do
  [ "$prev" = "-o" ] && target=$a
  prev=$a
done
{ echo "::"; echo "Remailer-Type: Mixmaster 2.9"; echo; echo "-----BEGIN REMAILER MESSAGE-----"; cat "$1"; echo "-----END REMAILER MESSAGE-----"; } > "$target"
