#!/usr/bin/env bash
# The package's postinst and postrm, run against a recording udevadm: each reloads the
# rules and re-triggers exactly the product ids the tool's USB links accept (the ids are
# read from the links' source), on install and on removal, and nothing on other actions.
#   maintainer-scripts.sh SOURCE_DIR
set -euo pipefail
src=${1:?source dir}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

vendor=$(sed -n 's/.*vendorId = 0x\([0-9A-Fa-f]\{4\}\);.*/\1/p' "$src/src/device/UsbLink.cpp" | tr 'A-F' 'a-f')
products=$(sed -n 's/.*productIds\[\] = {\(.*\)};.*/\1/p' "$src/src/device/UsbLink.cpp" | grep -o '0x[0-9A-Fa-f]\{4\}' | cut -c3- | tr 'A-F' 'a-f')
[ -n "$vendor" ] && [ -n "$products" ] || { echo "no vendor or product ids read" >&2; exit 1; }

mkdir "$work/bin"
cat >"$work/bin/udevadm" <<'FAKE'
#!/bin/sh
echo "$*" >>"$UDEVADM_LOG"
FAKE
chmod +x "$work/bin/udevadm"

expected="$work/expected"
echo "control --reload-rules" >"$expected"
for product in $products; do
    echo "trigger --subsystem-match=usb --attr-match=idVendor=$vendor --attr-match=idProduct=$product" >>"$expected"
done

failed=0
check() { # script action expected-file
    local log="$work/log-$1-$2"
    : >"$log"
    UDEVADM_LOG=$log PATH="$work/bin:$PATH" sh "$src/packaging/debian/$1" "$2"
    if ! diff -u "$3" "$log"; then
        echo "FAIL: $1 $2 called udevadm otherwise (diff above: expected, then called)" >&2
        failed=1
    fi
}

check postinst configure "$expected"
check postrm remove "$expected"
check postinst abort-upgrade /dev/null
check postrm purge /dev/null
check postrm upgrade /dev/null
[ "$failed" -eq 0 ] && echo "maintainer scripts: udev triggered for exactly $(echo $products | wc -w) product ids"
exit "$failed"
