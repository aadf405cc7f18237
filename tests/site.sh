#!/bin/bash
# Usage: tests/site.sh (as root, after tests/release.sh of the whole release)
#        CHECKS="NAME..." tests/site.sh    those checks alone
#
# Checks the release's home as publishing/publish makes it, signed by an old
# throwaway key and a new one made today, and served from 127.0.0.1: Debian
# 12 and dnf install, live through a key change and refuse tampering; the
# documents' commands run; the signed files, the same bytes again, the copy
# to a host, and the download page.  Each check, named for what it guards,
# makes what it needs (need THING, site NAME) when it first needs it.
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/recipes.sh
[ -z "$targets" ] || fail "the site check needs the whole release, and build/release holds $targets alone"
export DEBIAN_FRONTEND=noninteractive
tmp=$(mktemp -d) server= served=0
trap 'unsaid $? "$BASH_COMMAND"; stop_wines; [ -z "$server" ] || kill "$server"; git worktree remove --force "$tmp/earlier" 2>/dev/null; rm -rf "$tmp"' EXIT
export GNUPGHOME=$tmp/gnupg && mkdir -m 700 "$GNUPGHOME" && echo 'trust-model always' >"$GNUPGHOME/gpg.conf"
epoch=$(release_time dist)
declare -A made
need() { local thing; for thing; do if [ -z "${made[$thing]-}" ]; then "make_$thing"; made[$thing]=1; fi; done; }

# ---- What the checks need: the earlier release, from the last commit of
# its version; the old key, made before it, and the new one, made now.
make_keys() {
    local key time commit
    commit=$(git log -1 --format=%H -G "^project.person-card VERSION $previous\$" -- CMakeLists.txt)
    git worktree add -q --detach "$tmp/earlier" "$commit^" && ln -s "$top/node_modules" "$tmp/earlier/node_modules"
    (cd "$tmp/earlier" && cmake -D TARGETS=x86_64 -D TESTS=OFF -P cmake/release.cmake) >"$tmp/earlier.log" 2>&1 ||
        { tail -n 20 "$tmp/earlier.log" && fail "the earlier release $previous"; }
    time=$(($(release_time "$tmp/earlier/dist") - 86400))
    for key in old new; do
        gpg --batch --quiet --passphrase '' ${time:+--faked-system-time $time} \
            --quick-gen-key "person-card $key test key <$key@example.invalid>" rsa3072 sign never &>/dev/null
        printf -v "$key" %s "$(gpg --with-colons --list-keys "$key@example.invalid" | awk -F: '$1 == "fpr" { print $10; exit }')" && time=
    done
}
# The server, at SITE_URL, of the site that the link $tmp/served names.
make_server() {
    local t port=
    ln -s "$tmp" "$tmp/served"
    python3 -m http.server -b 127.0.0.1 -d "$tmp/served" 0 >"$tmp/server.log" 2>&1 &
    server=$!
    for t in {1..100}; do port=$(grep -o 'port [0-9]*' "$tmp/server.log") && break; sleep 0.1; done
    [ -n "$port" ] && export SITE_URL=http://127.0.0.1:${port#port } || fail "no web server: $(<"$tmp/server.log")"
}
publish() { SIGNING_KEY=$1 bash publishing/publish "$2" "$3" >/dev/null; }
# Each site: the earlier release by the old key; then this release added to
# it by the old key (good), the new one (other), both, the new one first
# (both), and then the new one alone (after); or by the old key, then a
# package changed (tampered) or each index edited (edited).
site() {
    local at=$tmp/site-$1 file
    [ ! -d "$at" ] || return 0
    need keys server
    if [ "$1" = earlier ]; then publish "$old" "$tmp/earlier/dist" "$at"; return; fi
    site earlier
    cp -a "$tmp/site-earlier" "$at"
    case $1 in other) publish "$new" dist "$at" ;; both | after) publish "$new $old" dist "$at" ;; *) publish "$old" dist "$at" ;; esac
    case $1 in
    after) publish "$new" dist "$at" ;;
    tampered) for file in "$at/releases/$version/person-card_${version}_amd64.deb" "$at/rpm/person-card-$version-1.x86_64.rpm"; do
        printf '\377' | dd of="$file" bs=1 seek=$(($(stat -c %s "$file") / 2)) conv=notrunc status=none
    done ;;
    edited) sed -i 's/^Label: person-card$/Label: person-card!/' "$at/apt/InRelease"
        sed -i "s|<revision>$epoch<|<revision>$((epoch + 1))<|" "$at/rpm/repodata/repomd.xml" ;;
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
# A dnf root, copied for each use, with a stand-in package from a
# repository on disk that provides what the .rpm needs of the system, and
# owns the directories that hold its files, as the system's own packages do.
make_dnf() {
    need keys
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
# page_commands TOOL DIR: the page's commands for TOOL, its files in DIR.
page_commands() {
    local file
    for file in $(sed -n "/<h3 id=\"$1\"/,/<pre/p" "$tmp/served/index.html" | grep -o 'href="[^#"]*"' | cut -d'"' -f2); do
        curl -fsS --create-dirs -o "$2/$file" "$SITE_URL/$file"
    done
    sed -n "/<pre id=\"$1-commands\"/,/<\/pre>/p" "$tmp/served/index.html" | sed 's/<[^>]*>//g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g'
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

# ---- Debian 12 and dnf: the page's commands install the earlier version;
# upgrades alone carry it through a key change, from the site that both
# keys sign to the one that the new key alone signs.  Then, back at the
# earlier version each time, the upgrade from each site of the table,
# trusting the key named (for dnf, those that the site lists), must work,
# or fail and leave the earlier version.

sites='good old yes yes
tampered old no no
edited old no no
other old no yes
both new yes -'
# repository TOOL ROOT RUN TRUST UP DOWN INSTALLED: RUN runs commands in
# ROOT's downloads, TRUST trusts the key KEY alone, UP upgrades, DOWN goes
# back, INSTALLED prints the version.  apt says W: where it takes an
# earlier index instead of the one asked for.
repository() {
    local tool=$1 root=$2 run=$3 trust=$4 up=$5 down=$6 installed=$7 site key apt dnf works status
    serve earlier
    $run "$(page_commands "$tool" "$root/downloads")" || { cat "$tmp/client.log" && fail "the page's commands"; }
    for site in both after; do
        serve "$site"
        $run "$up" && ! grep '^W:' "$tmp/client.log" && [ "$($installed)" = "$version" ] ||
            { cat "$tmp/client.log" && fail "the key change: the upgrade from the $site site: $($installed) installed"; }
    done
    while read -r site key apt dnf; do
        works=${!tool}
        [ "$works" != - ] && { [ -n "$trust" ] || [ "$key" = old ]; } || continue
        serve earlier
        $run "${trust//KEY/old}"$'\n'"$down" || { cat "$tmp/client.log" && fail "back to $previous"; }
        serve "$site"
        status=0 && $run "${trust//KEY/$key}"$'\n'"$up" && ! grep '^W:' "$tmp/client.log" || status=$?
        case $works,$status,$($installed) in
        yes,0,"$version" | no,[1-9]*,"$previous") ;;
        *) cat "$tmp/client.log" && fail "the $site site, trusting the $key key: exit $status, $($installed) installed" ;;
        esac
        # What apt says of a key it lacks, as the page quotes it.
        [ "$tool,$site" != apt,other ] || grep -qF "NO_PUBKEY ${new: -16}" "$tmp/client.log" || fail "apt does not say NO_PUBKEY"
    done <<<"$sites"
    "$root/usr/bin/person-card" <tests/cases/example.in | cmp -s tests/cases/example.out - || fail "$version answers otherwise"
}
# apt trusts the new key alone in the end, from its package (the table
# names a key in the repository's file instead).
apt_repository() {
    need debian keys
    local root=$tmp/debian key ring=/usr/share/keyrings/person-card-archive-keyring.gpg
    cp -a "$tmp/debian-12" "$root" && rm "$root/etc/apt/sources.list"
    mkdir "$root/keys" && for key in old new; do gpg --export "${!key}" >"$root/keys/$key.gpg"; done
    on_debian() { in_debian "$tmp/debian" "cd /downloads && $1"; }
    repository apt "$root" on_debian 'sed -i "s|^Signed-By: .*|Signed-By: /keys/KEY.gpg|" /etc/apt/sources.list.d/person-card.sources' \
        $'apt-get clean\napt-get update --error-on=any\napt-get upgrade -y' \
        $'apt-get update --error-on=any\napt-get install -y --allow-downgrades person-card='"$previous" \
        "chroot $root dpkg-query -W -f \${Version} person-card"
    [ "$(gpg --show-keys --with-colons "$root$ring" | awk -F: '$1 == "fpr" { print $10 }')" = "$new" ] ||
        fail "the keys that apt trusts after the key change: $(gpg --show-keys "$root$ring")"
    [ "$(chroot "$root" apt-cache madison person-card | wc -l)" = 2 ] || fail "not every version"
}
dnf_repository() {
    need dnf
    cp -a "$tmp/fedora-empty" "$tmp/fedora"
    on_dnf() { (cd "$tmp/fedora/downloads" && in_dnf "$tmp/fedora" "$1"); }
    repository dnf "$tmp/fedora" on_dnf "" $'dnf clean all\ndnf upgrade' $'dnf clean all\ndnf distro-sync' \
        "rpm --root $tmp/fedora -q --qf %{VERSION} person-card"
}

# ---- The documents, as the release writes them: every command block runs
# as a user runs it, where the comment above it says: "<!-- run: WHERE [in
# DIR][, installs NAME | unzips ZIP | removes NAME] -->".  WHERE is debian
# (root, as su leaves it) or user in a fresh Debian 12, in the user's DIR
# (Downloads, with the release's files and the site's and the example's
# answers.txt); fedora, in a dnf root; or wine, in Wine's cmd, where a zip
# unzips as "Extract All" does, into a folder of its name.  A block that
# installs (or unzips) gets a system of its own, noted first; the block
# that removes it must leave nothing there that was not there before.  Any
# other block is output ("<!-- shown: WHAT -->") or untried ("<!--
# untried: WHY -->").
documents_run() {
    need debian dnf
    site good
    local at mark block place action name where dir system home=$tmp/documents/home/user windows docs
    docs=${build[person-card-$version-linux-x86_64.tar.gz]}
    # In the Wine that the x64 build ran its tests under.
    wine_of "${build[person-card-$version-win64.msi]}" && windows=$WINEPREFIX/drive_c/users/Public/Downloads
    cp -a "$tmp/debian-12" "$tmp/documents" && cp -a "$tmp/fedora-empty" "$tmp/documents-fedora"
    chroot "$tmp/documents" useradd -m user && git clone -q "$top" "$home/person-card"
    for dir in "$home/Downloads" "$tmp/documents-fedora-downloads" "$windows"; do
        mkdir -p "$dir" && cp dist/* "$tmp"/site-good/{person-card.{gpg,sources,repo},releases/$version/SHA256SUMS.asc} "$dir"
        cp tests/cases/example.in "$dir/answers.txt"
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
        # Windows Installer's folder, which every Windows has (Wine makes it).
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
        [ "$action" != unzips ] || (cd "$windows" && unzip -q "$name" -d "${name%.zip}")
        case $where in
        debian) in_debian "$system" "HOME=/root && cd /home/user/${dir:-Downloads} && $block" ;;
        user) in_debian "$system" "HOME=/home/user && cd ~/${dir:-Downloads} && { $block
} </home/user/Downloads/answers.txt" --userspec=user:user ;;
        fedora) (cd "$tmp/documents-fedora-downloads" && in_dnf "$system" "$block") ;;
        wine) printf '%s\r\n' "$block" >"$tmp/block.cmd" && (cd "$windows" && "${wine[@]}" cmd /c \
            "$("${wine[@]}" winepath -w "$tmp/block.cmd")") <tests/cases/example.in >"$tmp/client.log" 2>&1 ;;
        *) fail "no such place: $where" ;;
        esac || { cat "$tmp/client.log" && fail "it fails"; }
        [ "$action" != removes ] || [ -z "$(comm -13 "$tmp/before-$name" <(snapshot))" ] ||
            fail "left behind: $(comm -13 "$tmp/before-$name" <(snapshot))"
    done < <(awk 'open && /^ *```/ { open = 0; print FILENAME ":" at "\t" m "\t" body; next }
        open { body = body (body == "" ? "" : "\001") substr($0, indent + 1); next }
        /^ *```/ { open = 1; indent = index($0, "`") - 1; at = FNR; m = mark; body = ""; next }
        { mark = $0 ~ /^ *<!-- .* -->$/ ? $0 : ""; sub(/^ *<!-- /, "", mark); sub(/ -->$/, "", mark) }' "$docs/README.md" "$docs/doc/install.md")
}

# ---- The files

# gpgv and sqv take SHA256SUMS with its signature, and neither takes one
# changed byte.
checksums_signed() {
    site good
    local sums=$tmp/site-good/releases/$version/SHA256SUMS tool
    sed '1s/^./x/' "$sums" >"$tmp/SHA256SUMS"
    for tool in gpgv sqv; do
        $tool --keyring "$tmp/site-good/person-card.gpg" "$sums.asc" "$sums" &>/dev/null || fail "$tool refuses it"
        ! $tool --keyring "$tmp/site-good/person-card.gpg" "$sums.asc" "$tmp/SHA256SUMS" &>/dev/null || fail "$tool takes a changed byte"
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
# Publishing again by a key made after the release, elsewhere or over
# itself, gives the same bytes; a published release is not changed, and a
# publish that fails leaves the site as it was.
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
    local up=$(grep '^rsync .* site/ HOST:PATH/$' doc/maintaining.md || :)
    local down=$(grep '^rsync .* HOST:PATH/ site/$' doc/maintaining.md || :)
    mkdir "$tmp/copy" "$tmp/host" && cp -a "$tmp/site-good" "$tmp/copy/site"
    [ -n "$up" ] && [ -n "$down" ] && (cd "$tmp/copy" && eval "${up//HOST:PATH/$tmp/host}" && rm -r site &&
        eval "${down//HOST:PATH/$tmp/host}") || fail "the guide's rsync commands up and down fail, or there are none"
    diff -r "$tmp/site-good" "$tmp/host" && diff -r "$tmp/site-good" "$tmp/copy/site" || fail "the site is not copied whole, as above"
}
# The winget and Scoop manifests pass their schemas, and name served files
# by their SHA-256; the AUR's PKGBUILD, built from the served site, installs
# into a root of its own over the earlier release's, and leaves nothing.
package_managers() {
    local root=$tmp/arch build=$tmp/makepkg at=$tmp/site-good site named sum
    serve good
    node tests/manifests.mjs "$at"/winget/manifests/p/*/*/"$version"/*.yaml "$at/scoop/person-card.json" || fail "as above"
    { awk '/InstallerUrl:/ { at = $2 } /InstallerSha256:/ { print at, tolower($2) }' "$at"/winget/manifests/p/*/*/"$version"/*.installer.yaml
        jq -r '.architecture[] | .url + " " + .hash' "$at/scoop/person-card.json"; } >"$tmp/named"
    [ "$(wc -l <"$tmp/named")" = 6 ] && while read -r named sum; do
        [ "$(curl -fsS "$named" | sha256sum)" = "$sum  -" ] && [[ $named == $SITE_URL/releases/$version/* ]] || fail "$named is not $sum"
    done <"$tmp/named" || fail "the manifests name $(wc -l <"$tmp/named") files, not 6"
    for site in earlier good; do
        serve "$site"
        rm -rf "$build" && mkdir -p "$build" "$root/var/lib/pacman" && cp "$tmp/site-$site/aur/person-card-bin/PKGBUILD" "$build"
        chmod o+x "$tmp" && chmod -R a+rwX "$build" && (cd "$build" && setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$build" makepkg &&
            pacman -U --root "$root" --noconfirm ./*.pkg.tar.*) >"$tmp/client.log" 2>&1 || { cat "$tmp/client.log" && fail "the $site site's"; }
    done
    [ "$(pacman -Q --root "$root" person-card-bin)" = "person-card-bin $version-1" ] && "$root/usr/bin/person-card" \
        <tests/cases/example.in | cmp -s tests/cases/example.out - || fail "no upgrade to $version, or it answers otherwise"
    pacman -R --root "$root" --noconfirm person-card-bin >"$tmp/client.log" && [ -z "$(find "$root" -mindepth 1 ! -path "$root/var*")" ] ||
        fail "left behind: $(find "$root" -mindepth 1 ! -path "$root/var*")"
}
# Every link of the download page, which announces the key change, leads to
# a file of the site (or an id there), and none leaves it; then the page
# in each browser.
download_page() {
    site both
    perl tests/links.pl "$tmp/site-both/index.html" || fail "links that lead nowhere, as above"
    ! grep -E '(href|src)="[a-z][a-z0-9+.-]*:' "$tmp/site-both/index.html" || fail "links out of the site, as above"
    grep -qF "NO_PUBKEY ${new: -16}" "$tmp/site-both/index.html" || fail "no word of the key change"
    serve both
    in_browsers "$tmp/site-both/index.html" download "the download page"
}

for check in ${CHECKS:-apt_repository dnf_repository documents_run checksums_signed rpms_signed_only publishes_same \
    site_copied package_managers download_page}; do "$check"; done
echo "site checks passed"
