#!/bin/sh
# Usage: owner.sh FILE...
#
# Prints "PACKAGE[, PACKAGE...]: FILE" for each FILE that an installed Debian
# package owns.  With /usr merged, dpkg may know /bin/x as /usr/bin/x or the
# other way round, so each FILE is asked for by both names, and named as
# given.
for file; do
    echo "$file"
    case $file in
    /usr/*) echo "${file#/usr}" ;;
    *) echo "/usr$file" ;;
    esac
done | xargs -r dpkg-query -S 2>/dev/null | awk -v asked="$*" '
    BEGIN {
        n = split(asked, files, " ")
        for (i = 1; i <= n; i++) {
            name[files[i]] = files[i]
            name[files[i] ~ /^\/usr\// ? substr(files[i], 5) : "/usr" files[i]] = files[i]
        }
    }
    /^diversion by / { next }
    {
        at = index($0, ": /")
        path = substr($0, at + 2)
        if (path in name) print substr($0, 1, at - 1) ": " name[path]
    }'
