#!/bin/sh
# Usage: source.sh PACKAGE...
#
# Prints "PACKAGE VERSION SOURCE SOURCE-VERSION" for each installed Debian
# PACKAGE: its version and the source package that its code was built from.
# A cross library (NAME-ARCH-cross) is built from the source of its native
# namesake, at the version its Built-Using names.
tab=$(printf '\t')
for package; do
    dpkg-query -W -f '${Version}\t${source:Package}\t${source:Version}\t${Built-Using}\n' "$package" |
        head -n 1 |
        while IFS=$tab read -r version source from built; do
            native=${package%-*-cross}
            if [ "$native" != "$package" ] && [ -n "$built" ]; then
                name=$(dpkg-query -W -f '${source:Package}\n' "$native" 2>/dev/null | head -n 1)
                at=$(echo ", $built" | sed -n "s/.*, $name (= \([^)]*\)).*/\1/p")
                [ -z "$name" ] || [ -z "$at" ] || source=$name from=$at
            fi
            echo "$package $version $source $from"
        done
done
