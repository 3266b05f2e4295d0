#!/bin/sh
# The Debian package as a user gets it: built by CPack in BUILD_DIR, its files and control fields,
# lintian, AppStream and desktop entry checks, manual pages that render, and an installation into a
# throwaway root whose programs run and whose removal leaves nothing behind.
# Usage: tests/package/deb-test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "deb-test: FAIL $*" >&2; failures=$((failures + 1)); }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$build/korvix2_${version}_${arch}.deb"
rm -f "$deb"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; echo "deb-test: cpack failed" >&2; exit 1; }
[ -f "$deb" ] || { echo "deb-test: no $deb" >&2; exit 1; }

# Contents: everything a user expects, and nothing outside Korvix2's own places.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||' >"$work/contents"
for f in usr/bin/Korvix2 usr/bin/Korvix2autoupdate usr/bin/korvix2-cli \
    usr/lib/korvix2/libpalisk.so usr/lib/korvix2/autoupdate.ini usr/lib/korvix2/installed-by-package \
    usr/share/korvix2/ipranges.dat usr/share/korvix2/Deutsch.ml usr/share/korvix2/English.ml \
    usr/share/korvix2/codcfg/COD2en.cfg usr/share/korvix2/flags/de.bmp usr/share/korvix2/ATTRIBUTION.md \
    usr/share/applications/korvix2.desktop usr/share/icons/hicolor/scalable/apps/korvix2.svg \
    usr/share/icons/hicolor/16x16/apps/korvix2.png usr/share/icons/hicolor/48x48/apps/korvix2.png \
    usr/share/icons/hicolor/256x256/apps/korvix2.png usr/share/metainfo/net.korvix2.korvix2.metainfo.xml \
    usr/share/man/man1/korvix2-cli.1.gz usr/share/man/man1/Korvix2.1.gz usr/share/man/man1/Korvix2autoupdate.1.gz \
    usr/share/bash-completion/completions/korvix2-cli usr/share/doc/korvix2/copyright \
    usr/share/doc/korvix2/changelog.gz usr/share/lintian/overrides/korvix2; do
    grep -qx "$f" "$work/contents" || fail "the package lacks $f"
done
outside=$(grep -v '/$' "$work/contents" | grep -v -e '^usr/bin/Korvix2$' -e '^usr/bin/Korvix2autoupdate$' \
    -e '^usr/bin/korvix2-cli$' -e '^usr/lib/korvix2/' -e '^usr/share/korvix2/' \
    -e '^usr/share/applications/korvix2\.desktop$' -e '^usr/share/icons/hicolor/[^/]*/apps/korvix2\.\(png\|svg\)$' \
    -e '^usr/share/man/man1/\(korvix2-cli\|Korvix2\|Korvix2autoupdate\)\.1\.gz$' \
    -e '^usr/share/bash-completion/completions/korvix2-cli$' -e '^usr/share/metainfo/net\.korvix2\.korvix2\.metainfo\.xml$' \
    -e '^usr/share/doc/korvix2/' -e '^usr/share/lintian/overrides/korvix2$' || true)
[ -z "$outside" ] || fail "files outside Korvix2's places: $outside"

# Control fields. Depends covers every library the programs need, each by the package that has it.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korvix2 ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
[ "$(field Recommends)" = wine ] || fail "Recommends is '$(field Recommends)', not wine"
depends=$(field Depends)
case ", $depends," in *wine*) fail "wine is a dependency: $depends" ;; esac
dpkg-deb -x "$deb" "$work/tree"
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
    [ ! -e "$work/control/$script" ] || fail "the package has a $script script"
done
for binary in usr/bin/Korvix2 usr/bin/Korvix2autoupdate usr/lib/korvix2/libpalisk.so; do
    for library in $(readelf -d "$work/tree/$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path=$(ldconfig -p | awk -v l="$library" '$1 == l && /x86-64|64bit|AArch64/ { print $NF; exit }')
        [ -n "$path" ] || path=$(ldconfig -p | awk -v l="$library" '$1 == l { print $NF; exit }')
        # With a merged /usr, dpkg may know the file under either of its two names.
        owner=$( (dpkg -S "$path" || dpkg -S "$(readlink -f "$path")") 2>/dev/null | head -n1 | cut -d: -f1)
        case ", $depends," in
        *", $owner "* | *", $owner,"*) ;;
        *) fail "$binary needs $library of $owner, which Depends lacks: $depends" ;;
        esac
    done
done

# What Debian's and the desktops' checkers say.
lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt" >&2; fail "lintian"; }
grep -E '^[EW]:' "$work/lintian.txt" && fail "lintian reports errors or warnings"
appstreamcli validate --no-net --pedantic "$work/tree/usr/share/metainfo/net.korvix2.korvix2.metainfo.xml" \
    >"$work/appstream.txt" 2>&1 || { cat "$work/appstream.txt" >&2; fail "appstreamcli validate"; }
desktop-file-validate "$work/tree/usr/share/applications/korvix2.desktop" || fail "desktop-file-validate"
for size in 16 22 24 32 48 64 128 256; do
    file "$work/tree/usr/share/icons/hicolor/${size}x$size/apps/korvix2.png" | grep -q "$size x $size" ||
        fail "the ${size}x$size icon is not that size"
done

# Manual pages render without complaint and say what the programs' help says.
for page in korvix2-cli Korvix2 Korvix2autoupdate; do
    MANWIDTH=80 man --warnings -l "$work/tree/usr/share/man/man1/$page.1.gz" >"$work/$page.txt" 2>"$work/$page.err" ||
        fail "man -l $page"
    [ ! -s "$work/$page.err" ] || { cat "$work/$page.err" >&2; fail "man $page warns"; }
    grep -q '^NAME' "$work/$page.txt" && grep -q '^OPTIONS' "$work/$page.txt" || fail "man $page lacks NAME or OPTIONS"
    grep -q -- "--version" "$work/$page.txt" || fail "man $page lacks --version"
done
for command in status rcon history completion; do
    grep -Eq "^       $command( |\$)" "$work/korvix2-cli.txt" || fail "man korvix2-cli lacks the command $command"
done
grep -q -- "--data-dir" "$work/Korvix2.txt" || fail "man Korvix2 lacks --data-dir"
grep -q -- "--batch" "$work/Korvix2autoupdate.txt" || fail "man Korvix2autoupdate lacks --batch"
"$work/tree/usr/bin/korvix2-cli" completion bash | cmp -s - "$work/tree/usr/share/bash-completion/completions/korvix2-cli" ||
    fail "the installed completion is not the CLI's own"

# An installation into a throwaway root: dpkg keeps its own database there, the machine stays as it is.
root="$work/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/status"
: >"$admin/available"
dpkg --root="$root" --force-depends --force-not-root -i "$deb" >"$work/dpkg.txt" 2>&1 ||
    { cat "$work/dpkg.txt" >&2; fail "dpkg -i into the throwaway root"; }
dpkg-query --admindir="$admin" -W -f='${Status}' korvix2 | grep -q "install ok installed" || fail "not installed"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
[ "$("$root/usr/bin/korvix2-cli" --version)" = "$version" ] || fail "korvix2-cli --version"
[ "$("$root/usr/bin/Korvix2" --version)" = "Korvix2 $version" ] || fail "Korvix2 --version"
out=$("$root/usr/bin/korvix2-cli" --data-dir "$work/data" country 62.210.16.6) || fail "korvix2-cli country"
echo "$out" | grep -q FR || fail "the installed korvix2-cli found no shipped ranges: $out"
# The package's updater leaves the installation to dpkg, also for root, who could write it.
if "$root/usr/bin/Korvix2autoupdate" --batch >"$work/update.out" 2>"$work/update.err"; then
    fail "the updater of the package ran"
fi
grep -q "package manager" "$work/update.err" || fail "the updater did not name the package manager: $(cat "$work/update.err")"
[ ! -s "$work/update.out" ] || fail "the updater logged: $(cat "$work/update.out")"
# Removal leaves nothing but dpkg's own database.
dpkg --root="$root" --force-not-root --purge korvix2 >"$work/dpkg.txt" 2>&1 ||
    { cat "$work/dpkg.txt" >&2; fail "dpkg --purge"; }
left=$(cd "$root" && find . -mindepth 1 ! -path './var' ! -path './var/lib' ! -path './var/lib/dpkg' ! -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "the removal left: $left"

[ "$failures" -eq 0 ] || { echo "deb-test: $failures checks failed" >&2; exit 1; }
echo "deb-test: $deb passed"
