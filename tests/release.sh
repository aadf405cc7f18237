#!/bin/bash
# Usage: tests/release.sh
#        tests/release.sh certificate DIR
#
# Checks what `cmake -P cmake/release.cmake` made (commit first): the
# release as a whole; each file that holds a program, unpacked, by the
# checks of its kind; then the installers together, the bill of materials,
# the buildinfo, and two rebuilds, which must give the same bytes.  Each
# check is a function named for what it guards; a failure names it and the
# file.  A signed release is checked against the CA of CODE_SIGNING_CA; the
# second form makes a throwaway one (DIR/ca.pem) with a certificate that it
# issued (cert.pem, key.pem, both in cert.p12, password "throwaway").

set -euo pipefail
certificate() (
    mkdir -p "$1" && cd "$1" && req=(faketime 2000-01-01 openssl req -x509 -newkey rsa:3072 -nodes -days 36500)
    "${req[@]}" -subj "/CN=person-card throwaway CA" -keyout ca.key -out ca.pem
    "${req[@]}" -subj "/CN=person-card throwaway signer" -CA ca.pem -CAkey ca.key -addext basicConstraints=CA:FALSE \
        -addext extendedKeyUsage=codeSigning -keyout key.pem -out cert.pem
    openssl pkcs12 -export -inkey key.pem -in cert.pem -passout pass:throwaway -out cert.p12
) 2>/dev/null
[ "${1-}" != certificate ] || { certificate "$2" && exit; }
cd "$(dirname "$0")/.."
. tests/recipes.sh
p=person-card
bom=$p-$version.cdx.json info=$p-$version.buildinfo source=$p-$version.tar.gz
programs=($(for name in "${!build[@]}"; do [ "${build[$name]}" = - ] || echo "$name"; done | sort))
# The documents as the builds write them, with the version in file names.
docs=("${build[${programs[0]}]}"/{README.md,doc/*.md})
tmp=$(mktemp -d) again=
trap 'unsaid $? "$BASH_COMMAND"; stop_wines; rm -rf "$tmp" ${again:+"$again"}' EXIT
sed -z 's/\n/\r\n/g' tests/cases/example.out >"$tmp/crlf.out"
# Another CA, of the same name as the throwaway one.
[ -z "${CODE_SIGNING_CA-}" ] || certificate "$tmp/other"

# ---- The release as a whole

committed() { [ -z "$(git status --porcelain)" ] || fail "commit first: the rebuild is of the last commit"; }
changelog_entry() { [ "$(dpkg-parsechangelog -l CHANGELOG -S Version)" = "$version" ] || fail "CHANGELOG has no entry for $version"; }
# dist/ holds what the release made, all in SHA256SUMS, at most 5 MB in all.
files_listed() {
    [ "$(ls dist)" = "$(printf '%s\n' "${!build[@]}" | sort)" ] || fail "dist/ holds other files: $(ls dist)"
    [ "$(cut -c67- dist/SHA256SUMS)" = "$(ls dist | grep -vx SHA256SUMS)" ] || fail "SHA256SUMS does not list every file"
    (cd dist && sha256sum --strict --quiet -c SHA256SUMS) || fail "SHA256SUMS"
    [ "$(cat dist/* | wc -c)" -le $((5 * 1024 * 1024)) ] || fail "dist/ holds more than 5 MB: $(du -sh dist)"
}
# The README and the guides name only files that the whole release makes.
documents_true() {
    local name
    [ -z "$targets" ] || return 0
    for name in $(grep -ohE "$p[-_][0-9][0-9A-Za-z._-]*\.(deb|rpm|tar\.gz|zip|msi|buildinfo|cdx\.json|sig)" "${docs[@]}" | sort -u); do
        [ -n "${build[$name]-}" ] || fail "the documents name $name, which the release does not make"
    done
}

# ---- Each file that holds a program: unpacked in $tree, its program $bin,
# made in $dir.

named_in_documents() { grep -qF "$file" "${docs[@]}" || fail "no document names it"; }
# Its notices hold the copyright file of every package that its program was
# recorded to hold, word for word, titled by its path or, for what the
# release built from a source package, by that package.
notices_complete() {
    local notices text link pkg src sv notice title
    notices=$(find "$tree" -name THIRD-PARTY-NOTICES)
    [ -n "$notices" ] || fail "no THIRD-PARTY-NOTICES"
    text=$(<"$notices")
    while read -r link pkg _ src sv notice _; do
        title=$notice
        [ "$pkg" != - ] || title="$src $sv: debian/copyright"
        [ "$link" = dynamic ] || [[ $text == *"==== $title ===="$'\n\n'"$(<"$notice")"* ]] ||
            fail "its notices lack $notice"
    done <"build/contents/$file"
}
# Its program answers the example byte for byte, under its build's emulator
# (and CPU), or where that is Wine, in a prefix of its own, with CR LF.
answers_example() {
    local run=($(setting "$dir" CMAKE_CROSSCOMPILING_EMULATOR)) want=tests/cases/example.out
    [ -z "$(setting "$dir" WINESERVER)" ] || { wine_of "$dir" && run=("${wine[@]}") want=$tmp/crlf.out; }
    "${run[@]}" "$bin" <tests/cases/example.in >"$tmp/out" || fail "exit $?"
    cmp "$want" "$tmp/out" || fail "it does not answer the example byte for byte"
}
manual_clean() {
    local said=
    said=$(find "$tree" -name '*.1.gz' -exec mandoc -T lint -W warning {} + 2>&1) && [ -z "$said" ] || fail "mandoc -T lint: $said"
}
names_no_checkout() { ! grep -rlF "$top" "$tree" || fail "the files above name $top"; }
links_lead_somewhere() {
    find "$tree" \( -name '*.md' -o -name '*.html' \) -print0 | xargs -0 perl tests/links.pl ||
        fail "the links above lead nowhere"
}

# The .deb: lintian has no error, warning or hardening tag.
lintian_clean() {
    local tags
    tags=$(lintian -I --pedantic "dist/$file" 2>&1 | grep -E '^[EW]:|hardening' || :) && [ -z "$tags" ] || fail "lintian: $tags"
}
# The .rpm: rpmlint shows no tag but those packaging/rpmlintrc allows; it
# needs only the C library (on aarch64 its loader, for the stack guard) and
# the owner of its icons' directories, and owns only its own directories.
rpm_clean() {
    local tags
    tags=$(rpmlint -r packaging/rpmlintrc "dist/$file" 2>&1) && ! grep -E ': [EW]: ' <<<"$tags" || fail "rpmlint: $tags"
    ! rpm -qp --requires "dist/$file" | grep -vE '^(libc\.so\.6\(|ld-linux-[a-z0-9-]+\.so\.1\(|rtld\(|rpmlib\(|hicolor-icon-theme$)' ||
        fail "it requires more than the C library and hicolor-icon-theme"
    ! rpm -qlp "dist/$file" | grep -v /person-card || fail "it owns the directories above"
}
# The .deb and .rpm programs are hardened.
hardened() { hardening-check -q --nostackprotector --nocfprotection "$bin" 2>/dev/null || fail "$(hardening-check "$bin" 2>&1)"; }
# A valid menu entry, and the icon in every size.
menu_entry() {
    local share=${bin%/bin/person-card}/share said
    said=$(desktop-file-validate "$share/applications/$p.desktop" 2>&1) && [ -z "$said" ] ||
        fail "desktop-file-validate: $said"
    [ "$(cd "$share/icons/hicolor" && find . -type f | sort)" = "$( (printf "./%sx%s/apps/$p.png\n" 16 16 24 24 \
        32 32 48 48 64 64 128 128 256 256 && echo "./scalable/apps/$p.svg") | sort)" ] || fail "the icons"
}
# The machine's own .deb's entry, started as a desktop does, in xterm: its
# window stays a second after the example's report (build/menu.png), and
# goes after Enter.
menu_keeps_window() {
    [ "$file" = "${p}_${version}_$(dpkg --print-architecture).deb" ] || return 0
    xvfb-run -a bash -c "$(declare -f menu) && menu \"\$0\"" "${bin%/bin/person-card}" ||
        fail "the menu entry's window does not keep the report until Enter"
}
menu() {
    local pid a t
    PATH=$1/bin:$PATH XDG_DATA_DIRS=$1/share gio launch "$1/share/applications/person-card.desktop" &
    window=$(xdotool search --sync --class xterm | head -n 1) && pid=$(xdotool getwindowpid "$window") &&
        xdotool windowfocus --sync "$window" || return
    for t in {1..50}; do pgrep -P "$(pgrep -P "$pid")" -x person-card >/dev/null && break; sleep 0.2; done
    for a in $(<tests/cases/example.in); do xdotool type "$a" && xdotool key Return; done
    sleep 1
    pgrep -P "$pid" >/dev/null && ! pgrep -P "$(pgrep -P "$pid")" >/dev/null &&
        import -window root build/menu.png && xdotool key Return || return
    for t in {1..50}; do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.2; done
    return 1
}
# The tarball's program holds no glibc, needs no loader or library, and the
# machine's own runs alone in an empty root.
static_alone() {
    ! readelf -lWd "$bin" | grep -E 'INTERP|NEEDED' || fail "it needs a loader or a library"
    ! grep -qai glibc "$bin" || fail "it holds glibc"
    [[ $file != *-$(uname -m).tar.gz ]] || { mkdir "$tmp/root" && cp "$bin" "$tmp/root" &&
        chroot "$tmp/root" /person-card <tests/cases/example.in | cmp tests/cases/example.out -; } ||
        fail "it does not run alone in an empty root"
}
# A static or Windows program is at most 100 KB (each size printed).
small_program() {
    local size
    size=$(stat -c %s "$bin") && echo "$file: the program is $size bytes"
    [ "$size" -le 102400 ] || fail "its program is larger than 100 KB"
}
# The web page's zip is at most 80 KB and its program at most 40 KB (both
# sizes printed), and its page passes the browser check (npm ci first) in
# each browser, with a screenshot in build/.
web_page() {
    echo "$file: $(stat -c %s "dist/$file") bytes, the program $(stat -c %s "$bin") bytes"
    [ "$(stat -c %s "dist/$file")" -le 80000 ] || fail "it is larger than 80 KB"
    [ "$(stat -c %s "$bin")" -le 40000 ] || fail "its program is larger than 40 KB"
    in_browsers "$(dirname "$bin")/index.html" build/browser-ENGINE.png "the browser check"
}
windows_image() {
    bash tests/image.sh "$(setting "$dir" CMAKE_OBJDUMP)" "$bin" src/person-card.manifest "$dir/$p.ico" "$version" "$top" || fail "the image check"
}
# Signed, its program and installer verify against the CA, not another
# nor with a byte changed; the program is the one that its build's tests
# ran, and without its signature the unsigned one.
signed_by_ca() {
    local one
    [ -n "${CODE_SIGNING_CA-}" ] || return 0
    for one in "$bin" $([[ $file != *.msi ]] || echo "dist/$file"); do
        osslsigncode verify -CAfile "$CODE_SIGNING_CA" -TSA-CAfile "$CODE_SIGNING_CA" -in "$one" >"$tmp/verify" 2>&1 ||
            fail "${one##*/} does not verify: $(grep -iE 'error|mismatch|no signature' "$tmp/verify")"
        ! osslsigncode verify -CAfile "$tmp/other/ca.pem" -in "$one" >/dev/null 2>&1 || fail "${one##*/} verifies against another CA"
        perl -0777 -pe 'substr($_, length() / 2, 1) ^= "\1"' "$one" >"$tmp/changed"
        ! osslsigncode verify -CAfile "$CODE_SIGNING_CA" -in "$tmp/changed" >/dev/null 2>&1 || fail "${one##*/} verifies with a byte changed"
    done
    cmp -s "$bin" "$dir/$p.exe" && [ "$dir/$p.exe" -ot "$dir/Testing/Temporary/LastTest.log" ] ||
        fail "its program is not the one that its build's tests ran"
    osslsigncode remove-signature -in "$bin" -out "$tmp/unsigned-$file" >/dev/null && cmp -s "$tmp/unsigned-$file" "$dir/$p-unsigned.exe" ||
        fail "its program without its signature is not the unsigned one"
}
# The MSI has no GUID in lower case, gives the Start-menu entry and
# Settings > Apps the executable's icon, and is for its program's platform.
msi_tables() {
    local objdump platform
    # (in $tmp, where the export of the Icon table leaves its streams)
    ! (cd "$tmp" && for table in $(msiinfo tables "$top/dist/$file"); do msiinfo export "$top/dist/$file" "$table"; done) |
        grep -aoiE '[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}' | grep '[a-f]' || fail "GUIDs in lower case"
    msiinfo extract "dist/$file" Icon.$p.ico | cmp -s - "$dir/$p.ico" &&
        [ "$(msiinfo export "dist/$file" Property | grep ^ARPPRODUCTICON | tr -d '\r')" = $'ARPPRODUCTICON\t'$p.ico ] &&
        [ "$(msiinfo export "dist/$file" Shortcut | tail -n 1 | cut -f 9)" = $p.ico ] || fail "the icons"
    objdump=$(setting "$dir" CMAKE_OBJDUMP) platform=$(msi_platform)
    case $("$objdump" -f "$bin") in
    *pei-i386*) [ "$platform" = Intel ] ;;
    *pei-x86-64*) [ "$platform" = x64 ] ;;
    *) false ;;
    esac || fail "it is for $platform: $("$objdump" -f "$bin" | grep format)"
}
# Under its Wine, the MSI installs (on the PATH, with a Start-menu and an
# uninstall entry), also over the previous version's (made again from the
# same files) beside a system PATH over 2,000 characters; it refuses that
# version after it, and is removed cleanly.
msi_installs() {
    local over before left after status original long
    local bin_dir='C:\Program Files\person-card\bin\' old=$tmp/previous.msi
    cmake -D BUILD="$dir" -D EPOCH="$(git log -1 --format=%ct)" -D DESCRIPTION=- -D VENDOR=previous \
        -D VERSION="$previous" -D PLATFORM="$(msi_platform)" \
        -D MSI="$old" -P cmake/msi.cmake
    wine_of "$dir"
    original=$(system_path) long=$(printf ';C:\\Tools\\%04d' {1..250})
    for over in '' "$old"; do
        "${wine[@]}" reg add "$key" /v PATH /t REG_EXPAND_SZ /d "$original${over:+$long}" /f >/dev/null
        before=$(system_path)
        [ -z "$over" ] || "${wine[@]}" msiexec /i "$over" /qn || fail "msiexec /i $over: exit $?"
        "${wine[@]}" msiexec /i "dist/$file" /qn || fail "msiexec /i: exit $?"
        [ "$(installed)" = "$(printf '%s\n' ./Program\ Files/person-card/{LICENSE,README.md,THIRD-PARTY-NOTICES,bin/person-card.exe,doc/{install,maintaining}.md,manual.{css,html}} \
            'Installer: person-card.ico' 'Start menu: person-card.lnk' 'DisplayName REG_SZ person-card' \
            "DisplayVersion REG_SZ $version")" ] || fail "installed${over:+ over the previous}: $(installed)"
        # Wine leaves the ";" of each entry it takes out of PATH (untried on
        # Windows): after the upgrade, as an empty entry before the new one.
        left=${over:+;}
        [[ $(system_path) == "$before"?($left)";$bin_dir" ]] || fail "PATH after install: $(system_path)"
        # Wine hands a process only about 1,000 characters of PATH.
        [ -n "$over" ] || (cd / && "${wine[@]}" cmd /c person-card) <tests/cases/example.in |
            cmp "$tmp/crlf.out" - || fail "person-card on the PATH does not answer the example"
        after=$(installed && system_path) status=0
        "${wine[@]}" msiexec /i "$old" /qn || status=$?
        # 1603, of which the exit status keeps the low byte.
        [ "$status" = $((1603 % 256)) ] || fail "the previous one over it: exit $status, not 1603"
        [ "$(installed && system_path)" = "$after" ] || fail "the refused one changed: $(installed && system_path)"
        "${wine[@]}" msiexec /x "dist/$file" /qn || fail "msiexec /x: exit $?"
        [[ $(system_path) == "$before"?($left;) ]] || fail "PATH after removal: $(system_path)"
        [ -z "$(installed)" ] || fail "left behind: $(installed)"
    done
}

# The MSI's platform, in Windows Installer's words.
msi_platform() { msiinfo suminfo "dist/$file" | sed -n 's/^Template: \(.*\);.*/\1/p'; }
key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
system_path() { "${wine[@]}" reg query "$key" /v PATH | sed -n 's/^ *PATH *REG_EXPAND_SZ *//p' | tr -d '\r'; }
# What the installers leave behind: files, and uninstall entries by name
# and version (a 32-bit installer's on 64-bit Windows under Wow6432Node).
installed() {
    (cd "$WINEPREFIX/drive_c" && find . -ipath '*person-card*' -type f |
        sed 's|.*/Start Menu/Programs/|Start menu: |; s|^\./windows/Installer/{[0-9A-F-]*}/|Installer: |' | sort)
    for view in '' 'Wow6432Node\'; do
        "${wine[@]}" reg query "HKLM\Software\\${view}Microsoft\Windows\CurrentVersion\Uninstall" /s 2>/dev/null || :
    done | tr -d '\r' | grep -oE 'Display(Name|Version) +REG_SZ +.*' | tr -s ' ' || :
}

# ---- After the files

# In each installer's Wine, each installer over each other one that it
# takes (a 32-bit one refuses an x64 installer with 1633) leaves one entry
# in Settings > Apps, person-card once on the PATH, and nothing once removed.
msis_together() {
    local msis first second msi status
    msis=($(ls dist | grep '\.msi$' || :))
    for file in "${msis[@]}"; do
        wine_of "${build[$file]}"
        for first in "${msis[@]}"; do
            for second in "${msis[@]}"; do
                [ "$first" != "$second" ] || continue
                for msi in "$first" "$second"; do
                    status=0 && "${wine[@]}" msiexec /i "dist/$msi" /qn || status=$?
                    [ "$status" != $((1633 % 256)) ] || break
                    [ "$status" = 0 ] || fail "msiexec /i $msi over $first: exit $status"
                done
                [ "$status" = 0 ] || { "${wine[@]}" msiexec /x "dist/$first" /qn || :; continue; }
                [ "$(installed | grep -c '^DisplayName')" = 1 ] &&
                    [ "$(system_path | grep -o 'person-card.bin' | wc -l)" = 1 ] ||
                    fail "$second over $first: $(installed && system_path)"
                "${wine[@]}" msiexec /x "dist/$second" /qn || fail "msiexec /x $second: exit $?"
                [ -z "$(installed)" ] || fail "$second over $first left behind: $(installed)"
            done
        done
    done
    file=
}
bill_of_materials() { file=$bom && node tests/bom.mjs "dist/$file" || fail "as above"; }
# The buildinfo names every package at the version installed here, and
# nothing of this build's machine: no path, no host name (a whole word:
# "vm" is in "llvm").
buildinfo_true() {
    local deps here wrong
    file=$info
    deps=$(awk '/^[^ ]/ { f = /^Installed-Build-Depends:$/ } f && /^ / { print $1, $3 }' "dist/$file" | tr -d '),' | sort)
    [ -n "$deps" ] || fail "no Installed-Build-Depends"
    here=$(dpkg-query -W -f '${db:Status-Abbrev} ${Package}:${Architecture} ${Version}\n' |
        awk -v a=":$(dpkg --print-architecture)" '$1 ~ /^.i/ { sub(a "$|:all$", "", $2); print $2, $3 }' | sort)
    wrong=$(comm -23 <(echo "$deps") <(echo "$here"))
    [ -z "$wrong" ] || fail "not installed here in that version: $wrong"
    ! grep -qF -- "$top" "dist/$file" || fail "it names the checkout $top"
    ! grep -qwF -- "$(hostname)" "dist/$file" || fail "it names the host $(hostname)"
    file=
}
# A clone, and the source tarball unpacked beside itself, made again
# elsewhere with no test, give the same bytes for every file; diffoscope
# shows how one differs.  Signed, the tarball's attaches the signatures
# given alone, and the clone's signs anew with the check's key, if any, and
# but for a time stamp (the authority's own), else attaches them too.
rebuilds_same() {
    local at sign resign=
    again=$(elsewhere)
    git clone -q "$top" "$again/clone"
    cp "dist/$source" "$again" && tar -xzf "$again/$source" -C "$again"
    [ -z "${CODE_SIGNING_CA-}" ] || [ -z "${CODE_SIGNING_PKCS12-}${CODE_SIGNING_CERT-}" ] || [ -n "${CODE_SIGNING_TSA-}" ] || resign=clone
    for at in clone "${source%.tar.gz}"; do
        sign=() && [ -z "${CODE_SIGNING_CA-}" ] || [ "$at" = "$resign" ] || sign=(-D "SIGNATURES=$top/dist")
        (unset WINEPREFIX WINEDEBUG CODE_SIGNING_TSA ${resign:-CODE_SIGNING_PKCS12 CODE_SIGNING_CERT CODE_SIGNING_KEY} &&
            cd "$again/$at" && otherwise cmake -D TESTS=OFF ${targets:+-D "TARGETS=$targets"} "${sign[@]}" -P cmake/release.cmake) \
            >"$tmp/rebuild.log" 2>&1 || { tail -n 20 "$tmp/rebuild.log" && fail "the rebuild in $at failed"; }
        for file in "${!build[@]}"; do
            cmp -s "dist/$file" "$again/$at/dist/$file" || { diffoscope "dist/$file" "$again/$at/dist/$file" | head -n 200 || :
                fail "the rebuild in $at differs, as above"; }
        done
    done
    file=
}

for check in committed changelog_entry files_listed documents_true; do "$check"; done
for file in "${programs[@]}"; do
    dir=${build[$file]} tree=$tmp/$file
    mkdir "$tree"
    case $file in
    *.deb) dpkg-deb -x "dist/$file" "$tree" && kind="lintian_clean menu_entry menu_keeps_window hardened" ;;
    *.rpm) rpm2cpio "dist/$file" | (cd "$tree" && cpio -idm --quiet) && kind="rpm_clean menu_entry hardened" ;;
    *.tar.gz) tar -xzf "dist/$file" -C "$tree" --strip-components=1 && kind="menu_entry static_alone small_program" ;;
    *-web.zip) unzip -q "dist/$file" -d "$tree" && kind=web_page ;;
    *.zip) unzip -q "dist/$file" -d "$tree" && kind="windows_image signed_by_ca small_program" ;;
    *.msi) msiextract -C "$tree" "dist/$file" >/dev/null && kind="windows_image signed_by_ca small_program msi_tables msi_installs" ;;
    esac
    bin=$(find "$tree" -path '*/bin/person-card*' -o -name person-card.js)
    for check in named_in_documents notices_complete $kind answers_example manual_clean names_no_checkout \
        links_lead_somewhere; do
        "$check"
    done
done
for check in msis_together bill_of_materials buildinfo_true rebuilds_same; do "$check"; done
echo "release checks passed: $(ls dist | tr '\n' ' ')"
