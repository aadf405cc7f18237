#!/bin/bash
# Usage: tests/site.sh (as root, after tests/release.sh)
#
# Checks the release's home as packaging/publish makes it, with throwaway
# keys: first an earlier release is published (the CHANGELOG's previous
# version, made again from its last commit, for x86_64 alone), then the
# one in dist/ is added.  The site is served over HTTP from 127.0.0.1 to a
# fresh Debian 12 chroot and to dnf in a root of its own, which install
# by the page's own commands, upgrade, and refuse each site that was
# tampered with.  Then the signed checksums, the signed packages, the same
# bytes from other runs, and the download page in three browsers.  Each
# check is a function named for what it guards.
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
# trusted), and INSTALLED prints the version installed.
upgrades() {
    local run=$1 down=$2 up=$3 installed=$4 site key works status
    while read -r site key works; do
        [[ $up == *KEY* ]] || [ "$key" = one ] || continue
        serve earlier && $run "${down//KEY/one}" || { cat "$tmp/client.log" && fail "back to $previous"; }
        serve "$site" && status=0 && $run "${up//KEY/$key}" || status=$?
        case $works,$status,$($installed) in
        yes,0,"$version" | no,[1-9]*,"$previous") ;;
        *) cat "$tmp/client.log" && fail "the $site site, trusting the $key key: exit $status, $($installed) installed" ;;
        esac
    done <<<"$sites"
}
apt_repository() {
    local root=$tmp/debian
    debootstrap --variant=minbase bookworm "$root" \
        "$(sed -n 's|^URIs: \(.*/debian\)$|\1|p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)" \
        >"$tmp/debootstrap.log" 2>&1 || { tail -n 20 "$tmp/debootstrap.log" && fail "debootstrap"; }
    rm "$root/etc/apt/sources.list"
    mkdir "$root/keys" && gpg --export "${keys[0]}" >"$root/keys/one.gpg" && gpg --export "${keys[1]}" >"$root/keys/other.gpg"
    # apt says W: where it takes the earlier index instead.
    in_debian() { unshare --mount sh -c 'mount --rbind /dev "$0/dev" && mount -t proc proc "$0/proc" &&
        exec chroot "$0" sh -ec "$1"' "$root" "$1" </dev/null >"$tmp/client.log" 2>&1 && ! grep '^W:' "$tmp/client.log"; }
    serve earlier && download apt "$root/downloads"
    in_debian "cd /downloads && $(commands apt-commands)" || { cat "$tmp/client.log" && fail "the page's commands"; }
    upgrades in_debian "cp /keys/KEY.gpg /etc/apt/keyrings/person-card.gpg
apt-get update --error-on=any
apt-get install -y --allow-downgrades person-card=$previous" "cp /keys/KEY.gpg /etc/apt/keyrings/person-card.gpg
apt-get clean
apt-get update --error-on=any
apt-get upgrade -y" "chroot $root dpkg-query -W -f \${Version} person-card"
    chroot "$root" person-card <tests/cases/example.in | cmp -s tests/cases/example.out - || fail "$version answers otherwise"
    [ "$(chroot "$root" apt-cache madison person-card | wc -l)" = 2 ] || fail "not every version"
}
dnf_repository() {
    local root=$tmp/fedora standin=$tmp/stand-in
    # What the .rpm needs of the system, which a root of its own lacks:
    # a package that provides exactly that, from a repository on disk.
    mkdir -p "$root/etc/yum.repos.d" "$standin"
    {
        printf '%s\n' 'Name: stand-in' 'Version: 1' 'Release: 1' 'License: MIT' 'Summary: what the system has'
        rpm -qp --requires dist/*.x86_64.rpm "$tmp"/earlier/dist/*.x86_64.rpm | grep -v '^rpmlib(' | sort -u | sed 's/^/Provides: /'
        printf '%s\n' '%description' 'What the system has.' '%files'
    } >"$standin/stand-in.spec"
    rpmbuild -bb --quiet --define "_topdir $standin" --define "_rpmdir $standin/repo" "$standin/stand-in.spec" >/dev/null
    createrepo_c --quiet "$standin/repo"
    printf '[stand-in]\nname=stand-in\nbaseurl=file://%s/repo\ngpgcheck=0\n' "$standin" >"$root/etc/yum.repos.d/stand-in.repo"
    in_dnf() { sh -ec "$(echo "$1" | sed "s| /etc/| $root/etc/|g; s|^dnf |dnf -y --installroot=$root --releasever=1 |")" \
        </dev/null >"$tmp/client.log" 2>&1; }
    serve earlier && download dnf "$tmp/downloads"
    (cd "$tmp/downloads" && in_dnf "$(commands dnf-commands)") || { cat "$tmp/client.log" && fail "the page's commands"; }
    upgrades in_dnf "dnf clean all
dnf distro-sync" "dnf clean all
dnf upgrade" "rpm --root $root -q --qf %{VERSION} person-card"
    "$root/usr/bin/person-card" <tests/cases/example.in | cmp -s tests/cases/example.out - || fail "$version answers otherwise"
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
# The download page in each browser.
download_page() {
    local engine
    serve good
    for engine in chromium firefox webkit; do
        xvfb-run -a node tests/browser.mjs "$engine" "$tmp/site-good/index.html" download ||
            fail "the download page in $engine"
    done
}

for check in apt_repository dnf_repository checksums_signed rpms_signed_only publishes_same download_page; do "$check"; done
echo "site checks passed"
