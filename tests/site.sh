#!/bin/bash
# Usage: tests/site.sh (as root, after tests/release.sh of the whole release)
#        CHECKS="NAME..." tests/site.sh    those checks alone
#
# Checks the release's home as publishing/publish makes it, with two
# throwaway keys, an old one and a new one made today: an earlier release
# (the CHANGELOG's previous version, made again from its last commit, for
# x86_64 alone) is published, then the one in dist/ is added to copies of
# that site, by either key or both.  The sites are served over HTTP from
# 127.0.0.1 to a fresh Debian 12 chroot and to dnf in a root of its own,
# which install by the page's own commands, live through a key change by
# upgrades alone, and refuse each site that was tampered with.  Then every
# command block of the README and doc/install.md, run as a user runs it;
# the signed checksums and packages, the same bytes from another run, the
# site copied to a host and back, and the download page in three browsers.
# Each check is a function named for what it guards; each makes what it
# needs (need THING, site NAME) when it is first needed.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
. tests/recipes.sh
[ -z "$targets" ] || fail "the site check needs the whole release, and build/release holds $targets alone"
export DEBIAN_FRONTEND=noninteractive
tmp=$(mktemp -d) server= served=0
trap '[ -z "$server" ] || kill "$server"; git worktree remove --force "$tmp/earlier" 2>/dev/null; rm -rf "$tmp"' EXIT
export GNUPGHOME=$tmp/gnupg
mkdir -m 700 "$GNUPGHOME" && echo 'trust-model always' >"$GNUPGHOME/gpg.conf"
epoch=$(release_time dist)
declare -A made
need() {
    local thing
    for thing; do
        [ -z "${made[$thing]-}" ] || continue
        "make_$thing"
        made[$thing]=1
    done
}

# ---- What the checks need

# The earlier release, from the last commit of its version.
make_earlier() {
    local commit
    commit=$(git log -1 --format=%H -G "^project.person-card VERSION $previous\$" -- CMakeLists.txt)
    git worktree add -q --detach "$tmp/earlier" "$commit^"
    ln -s "$top/node_modules" "$tmp/earlier/node_modules"
    (cd "$tmp/earlier" && cmake -D TARGETS=x86_64 -D TESTS=OFF -P cmake/release.cmake) >"$tmp/earlier.log" 2>&1 ||
        { tail -n 20 "$tmp/earlier.log" && fail "the earlier release $previous"; }
}
# The old key, made before the earlier release, and the new one, made now:
# their fingerprints in $old and $new.
make_keys() {
    need earlier
    local key time
    for key in old new; do
        time=$(release_time "$tmp/earlier/dist")
        gpg --batch --quiet --passphrase '' $([ $key = new ] || echo --faked-system-time $((time - 86400))) \
            --quick-gen-key "person-card $key test key <$key@example.invalid>" rsa3072 sign never &>/dev/null
        printf -v "$key" %s "$(gpg --with-colons --list-keys "$key@example.invalid" | awk -F: '$1 == "fpr" { print $10; exit }')"
    done
}
# The server, at SITE_URL, of the site that the link $tmp/served names.
make_server() {
    local t port=
    ln -s "$tmp" "$tmp/served"
    python3 -m http.server -b 127.0.0.1 -d "$tmp/served" 0 >"$tmp/server.log" 2>&1 &
    server=$!
    for t in {1..100}; do port=$(grep -o 'port [0-9]*' "$tmp/server.log") && break; sleep 0.1; done
    [ -n "$port" ] || fail "the web server does not start: $(<"$tmp/server.log")"
    export SITE_URL=http://127.0.0.1:${port#port }
}
publish() { SIGNING_KEY=$1 bash publishing/publish "$2" "$3" >/dev/null; }
# Each site, made when first asked for: the earlier release alone, by the
# old key; then this release added to a copy of it, by the old key (good),
# the new one (other), both, the new one first, as a key change begins
# (both), and then the new one alone (after); or by the old key, and then a
# package changed (tampered) or each index edited (edited).
site() {
    [ ! -d "$tmp/site-$1" ] || return 0
    need keys server
    if [ "$1" = earlier ]; then publish "$old" "$tmp/earlier/dist" "$tmp/site-earlier" && return; fi
    site earlier
    cp -a "$tmp/site-earlier" "$tmp/site-$1"
    case $1 in
    other) publish "$new" dist "$tmp/site-$1" ;;
    both | after) publish "$new $old" dist "$tmp/site-$1" ;;
    *) publish "$old" dist "$tmp/site-$1" ;;
    esac
    case $1 in
    after) publish "$new" dist "$tmp/site-$1" ;;
    tampered) for file in "$tmp/site-$1/releases/$version/person-card_${version}_amd64.deb" \
        "$tmp/site-$1/rpm/person-card-$version-1.x86_64.rpm"; do
        printf '\377' | dd of="$file" bs=1 seek=$(($(stat -c %s "$file") / 2)) conv=notrunc status=none
    done ;;
    edited) sed -i 's/^Label: person-card$/Label: person-card!/' "$tmp/site-$1/apt/InRelease"
        sed -i "s|<revision>$epoch<|<revision>$((epoch + 1))<|" "$tmp/site-$1/rpm/repodata/repomd.xml" ;;
    esac
}
# Python's server answers "not modified" to a file of the same second as
# the client's copy: each site served is dated later than the last.
serve() {
    site "$1"
    ln -sfn "$tmp/site-$1" "$tmp/served"
    find "$tmp/site-$1" -type f -exec touch -d "$((served += 1)) minutes" {} +
}
# A fresh Debian 12, copied for each use.
make_debian() {
    debootstrap --variant=minbase bookworm "$tmp/debian-12" \
        "$(sed -n 's|^URIs: \(.*/debian\)$|\1|p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)" \
        >"$tmp/debootstrap.log" 2>&1 || { tail -n 20 "$tmp/debootstrap.log" && fail "debootstrap"; }
}
# A dnf root, copied for each use, with what the .rpm needs of the system
# and a root of its own lacks: a package that provides exactly that, and
# owns the directories that hold the .rpm's files, as the system's own
# packages do, from a repository on disk.
make_dnf() {
    need earlier
    local standin=$tmp/stand-in rpms=(dist/*.x86_64.rpm "$tmp"/earlier/dist/*.x86_64.rpm) dirs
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
    in_dnf "$tmp/fedora-empty" "dnf install stand-in" || { cat "$tmp/client.log" && fail "the dnf root"; }
}
# The commands that the page served shows under ID, and the files that it
# links there, downloaded into DIR.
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

# ---- Debian 12 and dnf: each adds the repository by the page's commands,
# which install the earlier version; then upgrades alone carry it through
# a key change, from the site that both keys sign to the one that the new
# key alone signs.  Then, back at the earlier version each time, the
# upgrade from each site of the table, trusting the key named (apt; dnf
# trusts the keys that the site's key address lists, and asks first), must
# work, or fail and leave the earlier version.

sites='good old yes yes
tampered old no no
edited old no no
other old no yes
both old yes yes
both new yes -'
# key_change RUN UP INSTALLED: RUN runs commands on the client's system,
# UP upgrades, INSTALLED prints the version installed; apt says W: where it
# takes an earlier index instead of the one asked for.
key_change() {
    local site
    for site in both after; do
        serve "$site"
        $1 "$2" && ! grep '^W:' "$tmp/client.log" && [ "$($3)" = "$version" ] ||
            { cat "$tmp/client.log" && fail "the key change: the upgrade from the $site site: $($3) installed"; }
    done
}
# upgrades TOOL RUN TRUST UP DOWN INSTALLED, with TRUST trusting the key
# KEY alone (none: the site's) and DOWN going back to the earlier version.
upgrades() {
    local tool=$1 run=$2 trust=$3 up=$4 down=$5 installed=$6 site key apt dnf works status
    while read -r site key apt dnf; do
        works=${!tool}
        [ "$works" != - ] && { [ -n "$trust" ] || [ "$key" = old ]; } || continue
        serve earlier
        $run "${trust//KEY/old}
$down" || { cat "$tmp/client.log" && fail "back to $previous"; }
        serve "$site"
        status=0 && $run "${trust//KEY/$key}
$up" && ! grep '^W:' "$tmp/client.log" || status=$?
        case $works,$status,$($installed) in
        yes,0,"$version" | no,[1-9]*,"$previous") ;;
        *) cat "$tmp/client.log" && fail "the $site site, trusting the $key key: exit $status, $($installed) installed" ;;
        esac
        # What apt says of a key it lacks, as the page quotes it.
        [ "$tool,$site" != apt,other ] || grep -qF "NO_PUBKEY ${new: -16}" "$tmp/client.log" || fail "apt does not say NO_PUBKEY"
    done <<<"$sites"
}
apt_repository() {
    need debian
    local root=$tmp/debian key ring=/usr/share/keyrings/person-card-archive-keyring.gpg
    local up=$'apt-get clean\napt-get update --error-on=any\napt-get upgrade -y' installed="chroot $root dpkg-query -W -f \${Version} person-card"
    cp -a "$tmp/debian-12" "$root" && rm "$root/etc/apt/sources.list"
    serve earlier
    download apt "$root/downloads"
    in_debian "$root" "cd /downloads && $(commands apt-commands)" || { cat "$tmp/client.log" && fail "the page's commands"; }
    key_change "in_debian $root" "$up" "$installed"
    [ "$(gpg --show-keys --with-colons "$root$ring" | awk -F: '$1 == "fpr" { print $10 }')" = "$new" ] ||
        fail "the keys that apt trusts after the key change: $(gpg --show-keys "$root$ring")"
    mkdir "$root/keys" && for key in old new; do gpg --export "${!key}" >"$root/keys/$key.gpg"; done
    upgrades apt "in_debian $root" "cp /keys/KEY.gpg $ring" "$up" "apt-get update --error-on=any
apt-get install -y --allow-downgrades person-card=$previous" "$installed"
    chroot "$root" person-card <tests/cases/example.in | cmp -s tests/cases/example.out - || fail "$version answers otherwise"
    [ "$(chroot "$root" apt-cache madison person-card | wc -l)" = 2 ] || fail "not every version"
}
dnf_repository() {
    need dnf
    local root=$tmp/fedora
    cp -a "$tmp/fedora-empty" "$root"
    serve earlier
    download dnf "$tmp/downloads"
    (cd "$tmp/downloads" && in_dnf "$root" "$(commands dnf-commands)") || { cat "$tmp/client.log" && fail "the page's commands"; }
    local up=$'dnf clean all\ndnf upgrade' installed="rpm --root $root -q --qf %{VERSION} person-card"
    key_change "in_dnf $root" "$up" "$installed"
    upgrades dnf "in_dnf $root" "" "$up" $'dnf clean all\ndnf distro-sync' "$installed"
    "$root/usr/bin/person-card" <tests/cases/example.in | cmp -s tests/cases/example.out - || fail "$version answers otherwise"
}

# ---- The documents: every command block of the README and doc/install.md,
# as the release writes them, runs as a user runs it, where the comment
# above it says: "<!-- run: WHERE [in DIR][, installs NAME | unzips ZIP |
# removes NAME] -->".  WHERE is debian (root, as su leaves it) or user (an
# ordinary user) in a fresh Debian 12, in the user's DIR (Downloads, which
# holds the release's files and the site's); fedora, in a dnf root, in such
# a folder; or wine, in Wine's cmd, in such a folder, where a zip is
# unzipped as Explorer's "Extract All" does, into a folder of its name.  A
# block that installs (or unzips) gets a system of its own, noted first;
# the block that removes it must leave nothing there that was not there
# before.  A block is otherwise output ("<!-- shown: WHAT -->"), or says
# why it is not run ("<!-- untried: WHY -->").  The answers are the
# example's, in Downloads as answers.txt.
documents_run() {
    need debian dnf
    site good
    local at mark block place action name where dir system wine=$tmp/wine/drive_c/users/Public/Downloads
    local home=$tmp/documents/home/user windows=${build[person-card-$version-win64.msi]} docs=${build[person-card-$version-linux-x86_64.tar.gz]}
    # The Wine that the x64 build ran its tests under, and its server.
    local wine64 wineserver
    wine64=$(setting "$windows" CMAKE_CROSSCOMPILING_EMULATOR) wineserver=$(setting "$windows" WINESERVER)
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
        check="documents_run: ${at#"$docs"/}"
        block=${block//$'\1'/$'\n'} place=${mark#run: } action= name=
        case $mark in shown:?* | untried:?*) continue ;; run:*) ;; *) fail "a block that is neither run nor marked" ;; esac
        case $place in *,*) read -r action name <<<"${place#*, }" && place=${place%%,*} ;; esac
        read -r where _ dir <<<"$place"
        case $where in debian | user) system=$tmp/documents ;; fedora) system=$tmp/documents-fedora ;; *) system= ;; esac
        [ -z "$system" ] || case $action in installs | unzips) rm -rf "$system-$name" && cp -a "$system" "$system-$name" ;; esac
        [ -z "$action" ] || [ -z "$system" ] || system=$system-$name
        case $action in installs | unzips) snapshot >"$tmp/before-$name" ;; esac
        [ "$action" != unzips ] || (cd "$wine" && unzip -q "$name" -d "${name%.zip}")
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
        { mark = $0 ~ /^ *<!-- .* -->$/ ? $0 : ""; sub(/^ *<!-- /, "", mark); sub(/ -->$/, "", mark) }' "$docs/README.md" "$docs/doc/install.md")
    check=documents_run
    $wineserver -k || :
}

# ---- The files

# gpgv and sqv take SHA256SUMS with its signature, and neither takes one
# changed byte.
checksums_signed() {
    site good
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
    site good
    local file
    after_signature() {
        tail -c +$(od -An -tu1 -j104 -N8 "$1" | awk '{ n = (($1 * 256 + $2) * 256 + $3) * 256 + $4
            s = (($5 * 256 + $6) * 256 + $7) * 256 + $8; l = 96 + 16 + 16 * n + s; print l + (8 - l % 8) % 8 + 1 }') "$1"
    }
    for file in dist/*.rpm; do
        rpm -qp --qf "%{RSAHEADER:pgpsig}" "$tmp/site-good/rpm/${file#dist/}" 2>/dev/null | grep -qi "${old:24}" &&
            cmp -s <(after_signature "$file") <(after_signature "$tmp/site-good/rpm/${file#dist/}") || fail "$file"
    done
}
# Publishing again, elsewhere with another umask, or over itself, by a key
# made after the release, gives the same bytes; a release published already
# is not changed, and a publish that fails leaves the site as it was.
publishes_same() {
    site other
    local again
    again=$(elsewhere)
    cp -a "$tmp/site-earlier" "$again/site"
    otherwise publish "$new" dist "$again/site"
    diff -r "$tmp/site-other" "$again/site" || fail "another run gives other bytes"
    publish "$new" dist "$again/site" && diff -qr "$tmp/site-other" "$again/site" || fail "publishing it again changes it"
    cp -a dist "$again/dist" && echo >>"$again/dist/SHA256SUMS"
    ! publish "$new" "$again/dist" "$again/site" 2>/dev/null || fail "a published release was changed"
    diff -qr "$tmp/site-other" "$again/site" && [ "$(ls "$again")" = $'dist\nsite' ] || fail "a failed publish changed the site"
    rm -rf "$again"
}
# The guide's commands put the site on a host and fetch it back, every
# file, here with a directory of this machine for the host.
site_copied() {
    site good
    local up down
    up=$(grep '^rsync .* site/ HOST:PATH/$' doc/maintaining.md) down=$(grep '^rsync .* HOST:PATH/ site/$' doc/maintaining.md)
    [ -n "$up" ] && [ -n "$down" ] || fail "the guide says no rsync command up and down"
    mkdir "$tmp/copy" "$tmp/host" && cp -a "$tmp/site-good" "$tmp/copy/site"
    (cd "$tmp/copy" && eval "${up//HOST:PATH/$tmp/host}" && rm -r site && eval "${down//HOST:PATH/$tmp/host}") ||
        fail "the commands fail"
    diff -r "$tmp/site-good" "$tmp/host" && diff -r "$tmp/site-good" "$tmp/copy/site" || fail "the site is not copied whole, as above"
}
# Every link of the download page leads to a file of the site (or an id
# there), and none leaves it; then the page in each browser, with the key
# change that two keys announce.
download_page() {
    site both
    perl tests/links.pl "$tmp/site-both/index.html" || fail "links that lead nowhere, as above"
    ! grep -E '(href|src)="[a-z][a-z0-9+.-]*:' "$tmp/site-both/index.html" || fail "links out of the site, as above"
    grep -qF "NO_PUBKEY ${new: -16}" "$tmp/site-both/index.html" || fail "no word of the key change"
    serve both
    in_browsers "$tmp/site-both/index.html" download "the download page"
}

for check in ${CHECKS:-apt_repository dnf_repository documents_run checksums_signed rpms_signed_only publishes_same \
    site_copied download_page}; do
    "$check"
done
echo "site checks passed"
