#!/bin/sh
# Stands in for poff: records "poff NAME" in $KW_PPP_LOG and takes NAME out of $KW_PPP_STATE.
echo "poff $*" >> "$KW_PPP_LOG"
if [ -f "$KW_PPP_STATE" ]; then
  grep -vxF -- "$1" "$KW_PPP_STATE" > "$KW_PPP_STATE.new" || true
  mv "$KW_PPP_STATE.new" "$KW_PPP_STATE"
fi
exit 0
