#!/bin/bash
# Usage: image.sh OBJDUMP EXE MANIFEST ICON VERSION DIR...
#
# Checks a Windows executable, for any processor (OBJDUMP, GNU's or LLVM's,
# reads its headers, wrestool its resources): it imports only the system's
# KERNEL32 and msvcrt DLLs; its resources are exactly the manifest (type
# 24, ID 1), which is MANIFEST byte for byte and asks to run as the invoking
# user, the version resource (ID 1), whose numbers and strings say VERSION,
# and the icon (group ID 1, of pictures 1 to 5), which is ICON's pictures;
# it is stripped, and names none of the directories DIR.  A
# 32-bit x86 one uses no register or instruction that the Pentium Pro
# lacks (MMX, SSE, SSE2), as its name x86 promises.

set -u
export LC_ALL=C
fail() {
    echo "FAIL: $*"
    exit 1
}
objdump=$1 exe=$2 manifest=$3 icon=$4 version=$5
shift 5

dump=$("$objdump" -p "$exe") || fail "cannot read $exe"
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.dll msvcrt.dll " ] || fail "imports $dlls"

[ "$(wrestool -l "$exe" | sed 's/ --language=1033 .*//' | tr '\n' ' ')" = \
    "$(printf -- '--type=%s --name=%s ' 3 1 3 2 3 3 3 4 3 5 14 1 16 1 24 1)" ] ||
    fail "the resources are not icons 1 to 5, icon group 1, version 1 and manifest 1 alone"
# wrestool 0.32 writes some bytes of the file after the icon it rebuilds.
wrestool -x -t 14 -n 1 "$exe" | head -c "$(wc -c <"$icon")" | cmp -s - "$icon" ||
    fail "the icon of $exe is not $icon"
wrestool -x --raw -t 24 -n 1 "$exe" | cmp -s - "$manifest" ||
    fail "the embedded manifest is not $manifest"
grep -q '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' "$manifest" ||
    fail "the manifest does not ask to run as the invoking user"

# The version resource: its fixed part (after its signature, the file's and
# the product's version, each as two little-endian words of two 16-bit
# numbers, the fourth 0), and its strings (UTF-16).
info=$(wrestool -x --raw -t 16 -n 1 "$exe" | od -An -v -tx1 | tr -d ' \n')
IFS=. read -r major minor patch <<<"$version"
numbers=$(printf '%02x00%02x000000%02x00' "$minor" "$major" "$patch")
[[ $info == *bd04effe00000100$numbers$numbers* ]] || fail "the version resource's numbers are not $version"
strings=$(wrestool -x --raw -t 16 -n 1 "$exe" | strings -el | tr '\n' ' ')
[[ $strings == *" FileVersion $version "*" ProductVersion $version "* ]] ||
    fail "the version resource's strings are not $version: $strings"

if "$objdump" -f "$exe" | grep -q 'pei-i386'; then
    used=$("$objdump" -d "$exe" | grep -E '%x?mm[0-7]|\b(sfence|lfence|mfence|prefetch[a-z0-9]*|movnti|clflush|[ls]dmxcsr)\b')
    [ -z "$used" ] || fail "$exe holds what the Pentium Pro cannot run: $(head -n 3 <<<"$used")"
fi
"$objdump" -h "$exe" | grep -q ' \.debug' && fail "$exe is not stripped"
for dir; do
    grep -qF "$dir" "$exe" && fail "$exe names the build machine's $dir"
done
exit 0
