#!/bin/bash
# Usage: tests/site.sh (as root, after tests/release.sh)
#
# Checks the release's home as packaging/publish makes it, with throwaway
# keys: first an earlier release is published (the CHANGELOG's previous
# version, made again from its last commit, for x86_64 alone), then the
# one in dist/ is added.  The site is served over HTTP from 127.0.0.1 to a
# fresh Debian 12 chroot and to dnf in a root of its own, which install
# by the page's own commands, upgrade, and refuse each site that was
# tampered with.  Then every command block of the README and
# doc/install.md, run as a user runs it; the signed checksums, the signed
# packages, the same bytes from other runs, and the download page in three
# browsers.  Each check is a function named for what it guards.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
export LC_ALL=C DEBIAN_FRONTEND=noninteractive
read -r version _ <build/release
previous=$(dpkg-parsechangelog -l CHANGELOG -o 1 -c 1 -S Version)
tmp=$(mktemp -d) check= server= served=0
trap '[ -z "$server" ] || kill "$server"; git worktree remove --force "$tmp/earlier" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $check: $*"
    exit 1
}
export GNUPGHOME=$tmp/gnupg
mkdir -m 700 "$GNUPGHOME"
epoch=$(sed -n 's/^Source-Date-Epoch: //p' dist/*.buildinfo)

# ---- The sites

# The earlier release, from the last commit of its version.
commit=$(git log -1 --format=%H -G "^project.person-card VERSION $previous\$" -- CMakeLists.txt)
git worktree add -q --detach "$tmp/earlier" "$commit^"
ln -s "$top/node_modules" "$tmp/earlier/node_modules"
(cd "$tmp/earlier" && cmake -D TARGETS=x86_64 -D TESTS=OFF -P cmake/release.cmake) >"$tmp/earlier.log" 2>&1 ||
    { tail -n 20 "$tmp/earlier.log" && exit 1; }
earlier=$(sed -n 's/^Source-Date-Epoch: //p' "$tmp"/earlier/dist/*.buildinfo)
# Two throwaway keys, made before the earlier release's time, which their
# signatures take; the first is the maintainer's.
for name in one other; do
    gpg --batch --quiet --passphrase '' --faked-system-time "$((earlier - 86400))" \
        --quick-gen-key "person-card $name test key <$name@example.invalid>" rsa3072 sign never &>/dev/null
done
keys=($(gpg --with-colons --list-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10 }'))
# The server: SITE_URL, what it serves being the link $tmp/served.
python3 -m http.server -b 127.0.0.1 -d "$tmp/served" 0 >"$tmp/server.log" 2>&1 &
server=$!
ln -s "$tmp/site-earlier" "$tmp/served"
until url=$(grep -o 'port [0-9]*' "$tmp/server.log"); do sleep 0.1; done
export SITE_URL=http://127.0.0.1:${url#port }
publish() { SIGNING_KEY=$1 bash packaging/publish "$2" "$3" >/dev/null; }
publish "${keys[0]}" "$tmp/earlier/dist" "$tmp/site-earlier"
# Each site served below: this release added with one key, or the other,
# or both; a package changed; each index edited.
for site in good other both tampered edited; do cp -a "$tmp/site-earlier" "$tmp/site-$site"; done
publish "${keys[0]}" dist "$tmp/site-good"
publish "${keys[1]}" dist "$tmp/site-other"
publish "${keys[*]}" dist "$tmp/site-both"
for site in tampered edited; do publish "${keys[0]}" dist "$tmp/site-$site"; done
for file in "$tmp/site-tampered/releases/$version/person-card_${version}_amd64.deb" \
    "$tmp/site-tampered/rpm/person-card-$version-1.x86_64.rpm"; do
    printf '\377' | dd of="$file" bs=1 seek=$(($(stat -c %s "$file") / 2)) conv=notrunc status=none
done
sed -i 's/^Label: person-card$/Label: person-card!/' "$tmp/site-edited/apt/InRelease"
sed -i "s|<revision>$epoch<|<revision>$((epoch + 1))<|" "$tmp/site-edited/rpm/repodata/repomd.xml"
# Python's server answers "not modified" to a file of the same second as
# the client's copy: each site served is dated later than the last.
serve() {
    ln -sfn "$tmp/site-$1" "$tmp/served"
    find "$tmp/site-$1" -type f -exec touch -d "$((served += 1)) minutes" {} +
}
# The commands that the page shows under ID, and the files that it links
# there, downloaded into DIR.
commands() {
    sed -n "/<pre id=\"$1\"/,/<\/pre>/p" "$tmp/served/index.html" | sed 's/<[^>]*>//g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g'
}
download() {
    local file
    mkdir -p "$2"
    for file in $(sed -n "/<h3 id=\"$1\"/,/<pre/p" "$tmp/served/index.html" | grep -o 'href="[^#"]*"' | cut -d'"' -f2); do
        curl -fsS -o "$2/$file" "$SITE_URL/$file"
    done
}

# Commands in a Debian 12 at ROOT, with /dev and /proc: in_debian ROOT
# COMMANDS [chroot's options], as root answering yes to every question.
in_debian() {
    unshare --mount sh -c 'mount --rbind /dev "$0/dev" && mount -t proc proc "$0/proc" && exec chroot $2 "$0" sh -ec "$1"' \
        "$@" < <(yes) >"$tmp/client.log" 2>&1
}
# Commands in the dnf root ROOT, from the current directory: in_dnf ROOT
# COMMANDS, with its paths and dnf's options.
in_dnf() {
    sh -ec "$(echo "$2" | sed "s| /etc/| $1/etc/|g; s|^dnf |dnf -y --installroot=$1 --releasever=1 |")" \
        </dev/null >"$tmp/client.log" 2>&1
}
# A fresh Debian 12, copied for each use.
debootstrap --variant=minbase bookworm "$tmp/debian-12" \
    "$(sed -n 's|^URIs: \(.*/debian\)$|\1|p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)" \
    >"$tmp/debootstrap.log" 2>&1 || { tail -n 20 "$tmp/debootstrap.log" && exit 1; }
# A dnf root, copied for each use, with what the .rpm needs of the system
# and a root of its own lacks: a package that provides exactly that, and
# owns the directories that hold the .rpm's files, as the system's own
# packages do, from a repository on disk.
standin=$tmp/stand-in rpms=(dist/*.x86_64.rpm "$tmp"/earlier/dist/*.x86_64.rpm)
mkdir -p "$tmp/fedora-empty/etc/yum.repos.d" "$standin"
dirs=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "${rpms[@]}" | awk '$1 ~ /^d/ { own[$2] }
    { n = split($2, part, "/"); dir = ""; for (i = 2; i < n; i++) { dir = dir "/" part[i]; need[dir] } }
    END { for (dir in need) if (!(dir in own)) print dir }' | sort)
{
    printf '%s\n' 'Name: stand-in' 'Version: 1' 'Release: 1' 'License: MIT' 'Summary: what the system has'
    rpm -qp --requires "${rpms[@]}" | grep -v '^rpmlib(' | sort -u | sed 's/^/Provides: /'
    printf '%s\n' '%description' 'What the system has.' '%install' "mkdir -p $(sed 's|^|%{buildroot}|' <<<"$dirs" | tr '\n' ' ')" '%files'
    sed 's/^/%dir /' <<<"$dirs"
} >"$standin/stand-in.rpm-recipe"
rpmbuild -bb --quiet --define "__spec_install_post %{nil}" --define "_topdir $standin" --define "_rpmdir $standin/repo" \
    "$standin/stand-in.rpm-recipe" >/dev/null
createrepo_c --quiet "$standin/repo"
printf '[stand-in]\nname=stand-in\nbaseurl=file://%s/repo\ngpgcheck=0\n' "$standin" >"$tmp/fedora-empty/etc/yum.repos.d/stand-in.repo"
in_dnf "$tmp/fedora-empty" "dnf install stand-in" || { cat "$tmp/client.log" && exit 1; }

# ---- Debian 12 and dnf: each adds the repository by the page's commands,
# which install the earlier version.  Then, back at the earlier version
# each time, the upgrade from each site of the table, trusting one key (or
# for dnf, the one key), must work, or fail and leave the earlier version.

sites='good one yes
tampered one no
edited one no
other one no
both one yes
both other yes'
# upgrades RUN DOWN UP INSTALLED: RUN runs commands on the client's system,
# DOWN goes back to the earlier version and UP upgrades (KEY being the key
# trusted), and INSTALLED prints the version installed.  apt says W: where
# it takes an earlier index instead of the one asked for.
upgrades() {
    local run=$1 down=$2 up=$3 installed=$4 site key works status
    while read -r site key works; do
        [[ $up == *KEY* ]] || [ "$key" = one ] || continue
        serve earlier && $run "${down//KEY/one}" || { cat "$tmp/client.log" && fail "back to $previous"; }
        serve "$site" && status=0 && $run "${up//KEY/$key}" && ! grep '^W:' "$tmp/client.log" || status=$?
        case $works,$status,$($installed) in
        yes,0,"$version" | no,[1-9]*,"$previous") ;;
        *) cat "$tmp/client.log" && fail "the $site site, trusting the $key key: exit $status, $($installed) installed" ;;
        esac
    done <<<"$sites"
}
apt_repository() {
    local root=$tmp/debian
    cp -a "$tmp/debian-12" "$root" && rm "$root/etc/apt/sources.list"
    mkdir "$root/keys" && gpg --export "${keys[0]}" >"$root/keys/one.gpg" && gpg --export "${keys[1]}" >"$root/keys/other.gpg"
    serve earlier && download apt "$root/downloads"
    in_debian "$root" "cd /downloads && $(commands apt-commands)" || { cat "$tmp/client.log" && fail "the page's commands"; }
    upgrades "in_debian $root" "cp /keys/KEY.gpg /etc/apt/keyrings/person-card.gpg
apt-get update --error-on=any
apt-get install -y --allow-downgrades person-card=$previous" "cp /keys/KEY.gpg /etc/apt/keyrings/person-card.gpg
apt-get clean
apt-get update --error-on=any
apt-get upgrade -y" "chroot $root dpkg-query -W -f \${Version} person-card"
    chroot "$root" person-card <tests/cases/example.in | cmp -s tests/cases/example.out - || fail "$version answers otherwise"
    [ "$(chroot "$root" apt-cache madison person-card | wc -l)" = 2 ] || fail "not every version"
}
dnf_repository() {
    local root=$tmp/fedora
    cp -a "$tmp/fedora-empty" "$root"
    serve earlier && download dnf "$tmp/downloads"
    (cd "$tmp/downloads" && in_dnf "$root" "$(commands dnf-commands)") || { cat "$tmp/client.log" && fail "the page's commands"; }
    upgrades "in_dnf $root" "dnf clean all
dnf distro-sync" "dnf clean all
dnf upgrade" "rpm --root $root -q --qf %{VERSION} person-card"
    "$root/usr/bin/person-card" <tests/cases/example.in | cmp -s tests/cases/example.out - || fail "$version answers otherwise"
}

# ---- The documents: every command block of the README and doc/install.md
# runs as a user runs it, where the comment above it says: "<!-- run:
# WHERE [in DIR][, installs NAME | unzips ZIP | removes NAME] -->".  WHERE
# is debian (root, as su leaves it) or user (an ordinary user) in a fresh
# Debian 12, in the user's DIR (Downloads, which holds the release's files
# and the site's); fedora, in a dnf root, in such a folder; or wine, in
# Wine's cmd, in such a folder.  A block that installs (or unzips) gets a
# system of its own, noted first; the block that removes it must leave
# nothing there that was not there before.  A block is otherwise output
# ("<!-- shown: WHAT -->"), or says why it is not run ("<!-- untried: WHY
# -->").  The answers are the example's, in Downloads as answers.txt.
documents_run() {
    local at mark block place action name where dir system wine=$tmp/wine/drive_c/users/Public/Downloads
    local home=$tmp/documents/home/user windows=$(awk '/-win64\.msi / { print $2 }' build/release)/CMakeCache.txt
    # The Wine that the x64 build ran its tests under, and its server.
    local wine64=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$windows")
    local wineserver=$(sed -n 's/^WINESERVER:[A-Z]*=//p' "$windows")
    cp -a "$tmp/debian-12" "$tmp/documents" && cp -a "$tmp/fedora-empty" "$tmp/documents-fedora"
    chroot "$tmp/documents" useradd -m user
    git clone -q "$top" "$home/person-card"
    mkdir -p "$home/Downloads" "$tmp/documents-fedora-downloads" "$tmp/wine" && export WINEPREFIX=$tmp/wine
    export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
    $wine64 wineboot -i >"$tmp/wineboot.log" 2>&1 && mkdir -p "$wine"
    for dir in "$home/Downloads" "$tmp/documents-fedora-downloads" "$wine"; do
        cp dist/* "$tmp"/site-good/{person-card.gpg,person-card.sources,person-card.repo} "$dir"
        cp "$tmp/site-good/releases/$version/SHA256SUMS.asc" "$dir" && cp tests/cases/example.in "$dir/answers.txt"
    done
    chroot "$tmp/documents" chown -R user:user /home/user
    serve good
    # The system of a block, and what may change there: the user's folders
    # and the package managers' records and caches.
    snapshot() {
        case $where in
        debian | user) cd "$system" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./tmp -o -path ./var/cache \
            -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/log -o -path ./home/user/Downloads \
            -o -path ./home/user/person-card \) -prune -o -print ;;
        fedora) cd "$system" && find . \( -path ./var/cache -o -path ./var/lib/dnf -o -path ./var/lib/rpm -o -path ./var/log \) \
            -prune -o -print ;;
        # Windows Installer's own folder, which every Windows has and Wine
        # makes for the first installer.
        wine) cd "$WINEPREFIX/drive_c" && find . \( -path ./windows/temp -o -path './users/*/AppData/Local/Temp' \) -prune \
            -o ! -path ./windows/Installer -print ;;
        esac | sort
        cd "$top"
    }
    while IFS=$'\t' read -r at mark block; do
        check="documents_run: $at"
        block=${block//$'\1'/$'\n'} place=${mark#run: } action= name=
        case $mark in shown:?* | untried:?*) continue ;; run:*) ;; *) fail "a block that is neither run nor marked" ;; esac
        case $place in *,*) read -r action name <<<"${place#*, }" && place=${place%%,*} ;; esac
        read -r where _ dir <<<"$place"
        case $where in debian | user) system=$tmp/documents ;; fedora) system=$tmp/documents-fedora ;; *) system= ;; esac
        [ -z "$system" ] || case $action in installs | unzips) rm -rf "$system-$name" && cp -a "$system" "$system-$name" ;; esac
        [ -z "$action" ] || [ -z "$system" ] || system=$system-$name
        case $action in installs | unzips) snapshot >"$tmp/before-$name" ;; esac
        [ "$action" != unzips ] || (cd "$wine" && unzip -q "$name")
        case $where in
        debian) in_debian "$system" "HOME=/root && cd /home/user/${dir:-Downloads} && $block" ;;
        user) in_debian "$system" "HOME=/home/user && cd ~/${dir:-Downloads} && { $block
} </home/user/Downloads/answers.txt" --userspec=user:user ;;
        fedora) (cd "$tmp/documents-fedora-downloads" && in_dnf "$system" "$block") ;;
        wine) printf '%s\r\n' "$block" >"$tmp/block.cmd" && (cd "$wine" && $wine64 cmd /c "$($wine64 winepath -w "$tmp/block.cmd")") \
            <tests/cases/example.in >"$tmp/client.log" 2>&1 ;;
        *) fail "no such place: $where" ;;
        esac || { cat "$tmp/client.log" && fail "it fails"; }
        [ "$action" != removes ] || [ -z "$(comm -13 "$tmp/before-$name" <(snapshot))" ] ||
            fail "left behind: $(comm -13 "$tmp/before-$name" <(snapshot))"
    done < <(awk 'open && /^ *```/ { open = 0; print FILENAME ":" at "\t" m "\t" body; next }
        open { body = body (body == "" ? "" : "\001") substr($0, indent + 1); next }
        /^ *```/ { open = 1; indent = index($0, "`") - 1; at = FNR; m = mark; body = ""; next }
        { mark = $0 ~ /^ *<!-- .* -->$/ ? $0 : ""; sub(/^ *<!-- /, "", mark); sub(/ -->$/, "", mark) }' README.md doc/install.md)
    check=documents_run
    $wineserver -k || :
}

# ---- The files

# gpgv and sqv take SHA256SUMS with its signature, and neither takes one
# changed byte.
checksums_signed() {
    local sums=$tmp/site-good/releases/$version/SHA256SUMS tool
    sed '1s/^./x/' "$sums" >"$tmp/SHA256SUMS"
    for tool in gpgv sqv; do
        $tool --keyring "$tmp/site-good/person-card.gpg" "$sums.asc" "$sums" >/dev/null 2>&1 || fail "$tool refuses it"
        ! $tool --keyring "$tmp/site-good/person-card.gpg" "$sums.asc" "$tmp/SHA256SUMS" >/dev/null 2>&1 ||
            fail "$tool takes a changed byte"
    done
}
# Each signed .rpm is the release's own, but for its signature header.
rpms_signed_only() {
    local file
    after_signature() {
        tail -c +$(od -An -tu1 -j104 -N8 "$1" | awk '{ n = (($1 * 256 + $2) * 256 + $3) * 256 + $4
            s = (($5 * 256 + $6) * 256 + $7) * 256 + $8; l = 96 + 16 + 16 * n + s; print l + (8 - l % 8) % 8 + 1 }') "$1"
    }
    for file in dist/*.rpm; do
        rpm -qp --qf "%{RSAHEADER:pgpsig}" "$tmp/site-good/rpm/${file#dist/}" 2>/dev/null | grep -qi "${keys[0]:24}" &&
            cmp -s <(after_signature "$file") <(after_signature "$tmp/site-good/rpm/${file#dist/}") || fail "$file"
    done
}
# Publishing again, elsewhere with another umask, or over itself, gives the
# same bytes; a release published already is not changed.
publishes_same() {
    local again=$tmp/again
    [ ! -w /dev/shm ] || again=$(mktemp -d -p /dev/shm)
    cp -a "$tmp/site-earlier" "$again/site"
    (umask 077 && TZ=Pacific/Chatham publish "${keys[0]}" dist "$again/site")
    diff -r "$tmp/site-good" "$again/site" || fail "another run gives other bytes"
    publish "${keys[0]}" dist "$again/site" && diff -qr "$tmp/site-good" "$again/site" || fail "publishing it again changes it"
    cp -a dist "$again/dist" && echo >>"$again/dist/SHA256SUMS"
    ! publish "${keys[0]}" "$again/dist" "$again/site" 2>/dev/null || fail "a published release was changed"
    rm -rf "$again"
}
# Every link of the download page leads to a file of the site (or an id
# there), and none leaves it; then the page in each browser.
download_page() {
    local engine
    perl tests/links.pl "$tmp/site-good/index.html" || fail "links that lead nowhere, as above"
    ! grep -E '(href|src)="[a-z][a-z0-9+.-]*:' "$tmp/site-good/index.html" || fail "links out of the site, as above"
    serve good
    for engine in chromium firefox webkit; do
        xvfb-run -a node tests/browser.mjs "$engine" "$tmp/site-good/index.html" download ||
            fail "the download page in $engine"
    done
}

for check in ${CHECKS:-apt_repository dnf_repository documents_run checksums_signed rpms_signed_only publishes_same download_page}; do
    "$check"
done
echo "site checks passed"
