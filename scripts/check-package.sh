#!/usr/bin/env bash
# Checks a Debian package of kavrel without installing it: its file list,
# its desktop entry and AppStream metadata, lintian (which fails on
# errors), and that the programs of its unpacked tree run.
#
#   scripts/check-package.sh PACKAGE.deb
set -euo pipefail
package=$(realpath "$1")
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

echo "== files"
dpkg-deb -c "$package"
dpkg-deb -x "$package" "$tree"
for file in usr/bin/kavrel usr/share/man/man1/kavrel.1.gz \
            usr/bin/kavrel-query usr/share/man/man1/kavrel-query.1.gz \
            usr/share/icons/hicolor/scalable/apps/kavrel.svg \
            usr/share/doc/kavrel/copyright usr/share/mime/packages/kavrel.xml; do
  [ -f "$tree/$file" ] || { echo "FAIL: the package lacks /$file"; exit 1; }
done

echo "== desktop entry"
desktop-file-validate "$tree"/usr/share/applications/*.desktop
echo "== MIME type"
mime=$(mktemp -d)
mkdir -p "$mime/packages"
cp "$tree"/usr/share/mime/packages/kavrel.xml "$mime/packages/"
# Searched, so that the tool does not warn that it is not.
XDG_DATA_DIRS=$(dirname "$mime") update-mime-database "$mime" 2>&1 | tee "$mime/log"
[ ! -s "$mime/log" ] || { echo "FAIL: the MIME type"; exit 1; }
grep -q 'cidr_ru_master_index\*\.db' "$mime/globs2" ||
  { echo "FAIL: the MIME type's glob"; exit 1; }
rm -rf "$mime"
echo "== AppStream metadata"
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
echo "== manuals"
for page in "$tree"/usr/share/man/man1/*.1.gz; do man -l "$page" >/dev/null; done

echo "== lintian"
# Errors fail; warnings are listed, each explained in the README.
lintian --fail-on error --tag-display-limit 0 "$package"

echo "== the unpacked programs"
QT_QPA_PLATFORM=offscreen "$tree/usr/bin/kavrel" --version
"$tree/usr/bin/kavrel-query" --version
echo "PASS: $(basename "$package")"
