#!/usr/bin/env bash
# `cmake --install` of a build into a temporary DESTDIR, for a /usr/local
# prefix: exactly the files a user's install should hold.
#   tests/check-install.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr/local >/dev/null
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
expected=$( (
    printf '%s\n' usr/local/bin/orvelix usr/local/bin/orvelix-render \
        usr/local/libexec/orvelix/orvelix \
        usr/local/share/applications/orvelix.desktop \
        usr/local/share/doc/orvelix/changelog.gz usr/local/share/doc/orvelix/copyright \
        usr/local/share/man/man1/orvelix-render.1.gz usr/local/share/man/man6/orvelix.6.gz
    # The video module, where FFmpeg's libraries were there to build it.
    [ ! -e "$build/orvelix-video.so" ] || echo usr/local/lib/orvelix/orvelix-video.so
    for size in 16 24 32 48 64 128 256; do
        echo "usr/local/share/icons/hicolor/${size}x${size}/apps/orvelix.png"
    done
) | sort)
if [ "$actual" != "$expected" ]; then
    echo "installed files differ from the expected ones:" >&2
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    exit 1
fi
desktop-file-validate "$root/usr/local/share/applications/orvelix.desktop"
"$root/usr/local/bin/orvelix" --version | grep -qx "orvelix [0-9.]*"
# The installed renderer finds its video module where it was installed.
if [ -e "$build/orvelix-video.so" ]; then
    "$root/usr/local/bin/orvelix-render" --width 64 --height 48 --frames 3 "$root/orbit.webm"
    rm "$root/orbit.webm"
fi
echo "install: $(echo "$actual" | wc -l) files, as expected"
