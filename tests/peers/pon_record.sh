#!/bin/sh
# Stands in for pon: records "pon NAME" in $KW_PPP_LOG and marks NAME connected in $KW_PPP_STATE.
# $KW_PPP_FAIL makes it fail with that exit code; $KW_PPP_NO_ANSWER leaves the connection down.
echo "pon $*" >> "$KW_PPP_LOG"
[ -n "$KW_PPP_FAIL" ] && exit "$KW_PPP_FAIL"
[ -n "$KW_PPP_NO_ANSWER" ] || echo "$1" >> "$KW_PPP_STATE"
exit 0
