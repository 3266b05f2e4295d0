#!/bin/sh
# cmake --install into a fresh prefix gives a working program: its files in the usual places, a valid
# desktop entry, and a first start that finds its shipped data and keyboard hook in the installation.
# Usage: install-check.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install-check: $*" >&2; exit 1; }
for f in bin/Korvix2 bin/Korvix2autoupdate bin/korvix2-cli lib/korvix2/libpalisk.so lib/korvix2/autoupdate.ini \
    share/korvix2/ipranges.dat share/korvix2/Deutsch.ml share/korvix2/English.ml share/korvix2/codcfg/COD2en.cfg \
    share/applications/korvix2.desktop share/icons/hicolor/scalable/apps/korvix2.svg; do
    [ -e "$prefix/$f" ] || fail "missing $f"
done
# Nothing of Korvix2 outside its own folders (the shipped data is never the data folder's name).
[ ! -e "$prefix/share/Korvix2" ] || fail "shipped data under share/Korvix2, the name of the user's data folder"
[ ! -e "$prefix/lib/Korvix2" ] || fail "library folder lib/Korvix2 left over"
unexpected=$(cd "$prefix" && find . -type f | sed 's|^\./||' | grep -v -e '^bin/Korvix2$' -e '^bin/Korvix2autoupdate$' \
    -e '^bin/korvix2-cli$' -e '^lib/korvix2/' -e '^share/korvix2/' -e '^share/applications/korvix2\.desktop$' \
    -e '^share/icons/hicolor/[^/]*/apps/korvix2\.[a-z]*$' -e '^share/man/man1/[A-Za-z0-9-]*\.1\.gz$' \
    -e '^share/bash-completion/completions/korvix2-cli$' -e '^share/metainfo/net\.korvix2\.korvix2\.metainfo\.xml$' \
    -e '^share/doc/korvix2/copyright$' || true)
[ -z "$unexpected" ] || fail "files outside Korvix2's own folders: $unexpected"
# An installation of its own is the updater's: the package's marker comes only with the package.
[ ! -e "$prefix/lib/korvix2/installed-by-package" ] || fail "a prefix installation is marked as a package's"
grep -q '^aktver=[0-9][0-9]*$' "$prefix/lib/korvix2/autoupdate.ini" || fail "autoupdate.ini holds no release number"
desktop-file-validate "$prefix/share/applications/korvix2.desktop" || fail "desktop entry not valid"
grep -q '^Exec=Korvix2$' "$prefix/share/applications/korvix2.desktop" || fail "desktop entry does not start Korvix2"

# The first start seeds the data folder from the installation and loads the hook from lib/korvix2.
data="$prefix/home/data"
mkdir -p "$prefix/home"
log="$prefix/loader.txt"
HOME="$prefix/home" XDG_CONFIG_HOME="$prefix/home/config" KORVIX2_NO_MODAL=1 KORVIX2_EXIT_AFTER_SHOW=1 \
    QT_QPA_PLATFORM=offscreen LD_DEBUG=files LD_DEBUG_OUTPUT="$log" \
    "$prefix/bin/Korvix2" --data-dir "$data" >/dev/null 2>&1 || fail "the installed Korvix2 did not start"
[ -f "$data/Deutsch.ml" ] && [ -f "$data/English.ml" ] || fail "the language files were not seeded"
grep -qs "file=$prefix/bin/../lib/korvix2/libpalisk.so" "$log".* || fail "libpalisk.so not loaded from the installation"
out=$("$prefix/bin/korvix2-cli" --data-dir "$data" country 62.210.16.6) || fail "korvix2-cli country failed"
echo "$out" | grep -q 'FR' || fail "korvix2-cli found no shipped ranges: $out"
echo "install-check: ok ($prefix)"
