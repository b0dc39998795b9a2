#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks it as a desktop would see it:
#
#     check-install.sh BUILD_DIR VST3_HOST
#
# the files where Linux looks for them, the desktop entry and the metainfo accepted by the
# freedesktop.org and AppStream validators, the installed app starting, and the installed bundle
# loading in the console VST3 host.
set -euo pipefail

build=$1
host=$2
id=com.vantrell.ZizivediApp
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zizivedi install XXXXXX")
trap 'rm -rf "$prefix"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1 || { cat "$prefix.log" >&2; fail "cmake --install"; }
rm -f "$prefix.log"

for f in "bin/Zizivedi App" bin/ZizivediPlayer; do
    [ -x "$prefix/$f" ] || fail "$f is not an installed program"
done
for f in lib/vst3/Zizivedi.vst3/Contents/x86_64-linux/Zizivedi.so \
         "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
         "share/icons/hicolor/scalable/apps/$id.svg" \
         share/doc/Zizivedi/ThirdPartyLicenses.txt share/doc/Zizivedi/Manrope-OFL.txt; do
    [ -s "$prefix/$f" ] || fail "$f is missing"
done
for size in 16 22 24 32 48 64 128 256 512; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -s "$png" ] || fail "the ${size} px icon is missing"
    file "$png" | grep -q "PNG image data, $size x $size," || fail "the ${size} px icon is not a $size × $size PNG: $(file "$png")"
done

entry="$prefix/share/applications/$id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" || fail "appstreamcli refused the metainfo"
grep -qx "Exec=\"$prefix/bin/Zizivedi App\"" "$entry" || fail "the entry's Exec line does not name the installed app: $(grep ^Exec= "$entry")"
grep -qx 'StartupWMClass=Zizivedi' "$entry" || fail "the entry's StartupWMClass is not the window's class"

# The Exec line as a launcher reads it: one quoted argument with a space in it.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
eval "program=($exec_line)"
[ "${#program[@]}" -eq 1 ] && [ -x "${program[0]}" ] || fail "the Exec line does not name one program: $exec_line"

version=$("${program[0]}" --version) || fail "the installed app did not start with --version"
echo "$version" | grep -q '1\.0\.2' || fail "the installed app's --version said: $version"

report=$("$host" "$prefix/lib/vst3/Zizivedi.vst3" --seconds 1) || fail "the installed bundle did not load in the host"
echo "$report" | grep -q '"name": "Zizivedi"' || fail "the host's report names no Zizivedi: ${report:0:400}"

echo "Installed and checked under $prefix"
