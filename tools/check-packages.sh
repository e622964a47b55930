#!/usr/bin/env bash
# Builds the Debian package and the Windows zip and checks them as a user's
# system would: lintian reports no error or warning, the package holds what
# it should, its programs and pages work when unpacked, and the zip holds
# both Windows programs. Needs the windows preset built first.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/install-packages.sh
install_groups packages

forget_other_generator build/deb
cmake --preset deb >/dev/null
cmake --build --preset deb >/dev/null
cpack --preset deb >/dev/null
deb=build/deb/orvelix_$(sed -n 's/^project(orvelix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "check-packages: no $deb" >&2; exit 1; }

complaints=$(lintian --no-tag-display-limit "$deb" 2>&1 | grep -E '^(E|W):' || true)
[ -z "$complaints" ] || { echo "lintian on $deb:" >&2; echo "$complaints" >&2; exit 1; }

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for file in ./usr/bin/orvelix ./usr/libexec/orvelix/orvelix ./usr/bin/orvelix-render \
    ./usr/share/man/man6/orvelix.6.gz \
    ./usr/share/man/man1/orvelix-render.1.gz ./usr/share/applications/orvelix.desktop \
    ./usr/share/applications/screensavers/orvelix.desktop \
    ./usr/share/icons/hicolor/48x48/apps/orvelix.png ./usr/share/xscreensaver/config/orvelix.xml \
    ./usr/share/doc/orvelix/copyright ./usr/share/doc/orvelix/changelog.gz; do
    grep -qx "$file" <<<"$contents" || { echo "check-packages: $deb lacks $file" >&2; exit 1; }
done
# MATE's screensaver runs the program through this link.
grep -q ' \./usr/libexec/xscreensaver/orvelix -> \.\./\.\./bin/orvelix$' <<<"$(dpkg-deb --contents "$deb")" ||
    { echo "check-packages: $deb lacks the link /usr/libexec/xscreensaver/orvelix" >&2; exit 1; }
dpkg-deb --field "$deb" Depends | grep -q libsdl2 ||
    { echo "check-packages: $deb does not depend on SDL2" >&2; exit 1; }
# The video module links FFmpeg's libraries, which the package names.
grep -q '^\./usr/lib/.*/orvelix/orvelix-video\.so$' <<<"$contents" ||
    { echo "check-packages: $deb lacks the video module" >&2; exit 1; }
for library in libavformat libavcodec libswscale libavutil; do
    dpkg-deb --field "$deb" Depends | grep -q "$library" ||
        { echo "check-packages: $deb does not depend on $library" >&2; exit 1; }
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
"$unpacked/usr/bin/orvelix" --version >/dev/null
"$unpacked/usr/bin/orvelix-render" --version >/dev/null
# Unpacked elsewhere, the renderer finds its module beside itself.
"$unpacked/usr/bin/orvelix-render" --width 64 --height 48 --frames 3 "$unpacked/orbit.mp4"
for page in "$unpacked"/usr/share/man/man*/*.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$page: $warnings" >&2; exit 1; }
done
desktop-file-validate "$unpacked/usr/share/applications/orvelix.desktop" \
    "$unpacked/usr/share/applications/screensavers/orvelix.desktop"
echo "$deb: lintian-clean, $(wc -l <<<"$contents") entries"

cpack --preset windows-zip >/dev/null
zip=$(ls build/windows/orvelix-*-windows-x86.zip)
listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
# Everything in one folder of the zip's name.
folder=$(basename "$zip" .zip)
[ "$listing" = "$folder/ $folder/LICENSE.txt $folder/README.txt $folder/orvelix.exe $folder/orvelix.scr " ] ||
    [ "$listing" = "$folder/LICENSE.txt $folder/README.txt $folder/orvelix.exe $folder/orvelix.scr " ] ||
    { echo "check-packages: $zip holds $listing" >&2; exit 1; }
for text in "$folder/LICENSE.txt" "$folder/README.txt"; do
    # Every line ends in CR LF.
    lines=$(unzip -p "$zip" "$text" | wc -l)
    crlf=$(unzip -p "$zip" "$text" | grep -c $'\r$' || true)
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] ||
        { echo "check-packages: $text in $zip has $crlf of $lines lines ending in CR LF" >&2; exit 1; }
done
echo "$zip: $listing"
