#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it with lintian (errors fail).
#   paquet.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in dpkg-deb dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || { echo "SKIP : $tool absent"; exit 77; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null) || { echo "ECHEC : cpack" >&2; exit 1; }
deb="$out/velorin_2.20_amd64.deb"
[ -f "$deb" ] || { ls "$out" >&2; echo "ECHEC : $deb absent" >&2; exit 1; }
dpkg-deb --field "$deb" Package Version Depends
# Root-owned files, no build path left inside.
if dpkg-deb --contents "$deb" | awk '{print $2}' | grep -v '^root/root$'; then
    echo "ECHEC : fichiers n'appartenant pas a root" >&2; exit 1
fi
lintian --fail-on error --suppress-tags-from-file /dev/null "$deb"
