# shellcheck shell=bash
# Sourced by the set-up scripts, which are bash scripts; bash only.
#   packages_of GROUP...     the packages of tools/packages.list's GROUPs
#   install_groups GROUP...  installs those that are missing
#   install_packages PKG...  installs the Debian packages that are missing
#   enable_i386              lets apt install 32-bit packages (for Wine)
#   forget_other_generator DIR  lets a preset reconfigure an older build folder
# as root or through sudo.

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "need root or sudo for: $*" >&2
        return 1
    fi
}

packages_of() {
    local group
    for group in "$@"; do
        local line
        line=$(grep -E "^${group}[[:space:]]" "$(dirname "${BASH_SOURCE[0]}")/packages.list") ||
            { echo "packages_of: no group $group in tools/packages.list" >&2; return 1; }
        # shellcheck disable=SC2086 # the packages are words
        printf '%s\n' ${line#"$group"}
    done
}

install_groups() {
    local wanted
    wanted=$(packages_of "$@") || return 1
    # shellcheck disable=SC2086 # one package a word
    install_packages $wanted
}

apt_updated=
install_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}" >&2
    if [ -z "$apt_updated" ]; then
        as_root apt-get update -qq
        apt_updated=1
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

enable_i386() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
        apt_updated=
    fi
}

# Build folders are made with Ninja; one that an earlier version made with
# another generator is configured afresh rather than refused.
forget_other_generator() {
    local cache="$1/CMakeCache.txt"
    if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
        rm -rf "$cache" "$1/CMakeFiles"
    fi
}
