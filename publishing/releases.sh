# What publishing/download-page and publishing/manifests read of each
# release on the site in the current directory: its own tables, from its
# source tarball, and the SHA-256 of each of its files.
tables=$(mktemp -d) && trap 'rm -rf "$tables"' EXIT
# rows VERSION TABLE COLUMN...: packaging/rows on that release's own table.
rows() {
    [ -d "$tables/$1" ] || { mkdir "$tables/$1" && tar -xzf "releases/$1/person-card-$1.tar.gz" -C "$tables/$1" \
        --strip-components=1 --wildcards '*/packaging/*'; }
    sh "$tables/$1/packaging/rows" "${@:2}"
}
# sum VERSION FILE: the SHA-256 that the release's SHA256SUMS gives FILE.
sum() { awk -v file="$2" '$2 == file { print $1 }' "releases/$1/SHA256SUMS"; }
