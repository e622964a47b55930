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
# Installed where it was built for (the install's tree mounted on
# /usr/local in a mount namespace of its own, as root): a copy of orvelix in
# another folder starts the installed program, and without /proc (a chroot,
# a sandbox) bad arguments still exit 2 and --version 0.
# (The sanitizers' runtime needs /proc itself: not under them.)
sanitized=$(grep -c '^ORVELIX_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" || true)
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && [ "$sanitized" -eq 0 ]; then
    copies=$(mktemp -d)
    said=$(unshare -m sh -c '
        mount --bind "$1/usr/local" /usr/local || exit 99
        cp /usr/local/bin/orvelix "$2/orvelix"
        "$2/orvelix" --version
        umount -l /proc
        /usr/local/bin/orvelix --bogus 2>/dev/null; echo "bogus $?"
        /usr/local/bin/orvelix --version' sh "$root" "$copies")
    rm -rf "$copies"
    version=$("$root/usr/local/bin/orvelix" --version)
    [ "$said" = "$(printf '%s\nbogus 2\n%s' "$version" "$version")" ] || {
        echo "installed: a copy or a start without /proc went wrong:" >&2
        echo "$said" >&2
        exit 1
    }
fi
# The installed renderer finds its video module where it was installed.
if [ -e "$build/orvelix-video.so" ]; then
    "$root/usr/local/bin/orvelix-render" --width 64 --height 48 --frames 3 "$root/orbit.webm"
    rm "$root/orbit.webm"
fi
echo "install: $(echo "$actual" | wc -l) files, as expected"
