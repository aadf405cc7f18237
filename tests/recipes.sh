# The recipes that the release check (tests/release.sh) and the site check
# (tests/site.sh) share; each reads this file at the top of the tree.
export LC_ALL=C WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
top=$PWD check= file=
fail() { echo "FAIL: ${check:+$check: }${file:+$file: }$*" && failed=1 && exit 1; }
# In the trap on EXIT: a command that ends a check with its failure says so.
unsaid() { [ "$1" = 0 ] || [ -n "${failed-}" ] || echo "FAIL: ${check:+$check: }${file:+$file: }$2: exit $1"; }
# What cmake/release.cmake made: its version and targets (none: all), and
# each file of dist/ with the build directory of its program (- for none).
[ -s build/release ] || fail "no release here: cmake -P cmake/release.cmake makes one"
declare -A build
{ read -r version targets && while read -r name dir; do build[$name]=$dir; done; } <build/release
# The version before it, as the CHANGELOG has it.
previous=$(dpkg-parsechangelog -l CHANGELOG -o 1 -c 1 -S Version)
# A build's setting, as its cache holds it: a list becomes words.
setting() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" | tr ';' ' '; }
# The time of the release in DIR, as its buildinfo records it.
release_time() { sed -n 's/^Source-Date-Epoch: //p' "$1"/*.buildinfo; }
# in_browsers PAGE LAST WHAT: tests/browser.mjs on PAGE in each browser,
# ENGINE in its last argument LAST being the browser's name.
in_browsers() {
    local engine
    for engine in chromium firefox webkit; do
        xvfb-run -a node tests/browser.mjs "$engine" "$1" "${2//ENGINE/$engine}" || fail "$3 in $engine"; done
}
# The same bytes made again elsewhere: `elsewhere` prints a new directory,
# on another file system where /dev/shm is one, and `otherwise COMMAND...`
# runs COMMAND there with another umask, time zone and locale.
elsewhere() { if [ -w /dev/shm ]; then mktemp -d -p /dev/shm; else mktemp -d; fi; }
otherwise() { (umask 077 && TZ=Pacific/Chatham LC_ALL=C.UTF-8 LANG=C.UTF-8 "$@"); }
# wine_of DIR: `wine`, the build's Wine, and WINEPREFIX, a prefix of its
# own in $tmp, with its server started, which stop_wines stops.
declare -A started
wine_of() {
    wine=($(setting "$1" CMAKE_CROSSCOMPILING_EMULATOR))
    export WINEPREFIX=$tmp/wine-${1##*/}
    [ -n "${started[$1]-}" ] || { mkdir "$WINEPREFIX" && started[$1]=$(setting "$1" WINESERVER) &&
        { ${started[$1]} -p && "${wine[@]}" wineboot --init; } >"$tmp/wine.log" 2>&1; } || fail "no Wine: $(<"$tmp/wine.log")"
}
stop_wines() {
    local dir
    for dir in "${!started[@]}"; do WINEPREFIX=$tmp/wine-${dir##*/} ${started[$dir]} -k 2>/dev/null || :; done
}
