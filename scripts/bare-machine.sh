#!/usr/bin/env bash
# The README's promise tried as a new user meets it: a bare Debian 12 (debootstrap's minbase, from
# the mirror this machine's apt sources name), the checkout cloned into root's home folder (mode
# 700, as on every Debian machine), then the README's test command and the package command run
# there; the built .deb is installed into a second bare Debian 12 and an ordinary user types into
# the installed program under Xvfb (tests/e2e/installed.sh against /usr).
#
# As root, on a machine with network access to the mirror. The chroots live outside the checkout
# (under $QUORVEL_BARE_DIR, /var/tmp/quorvel-bare by default) and are removed afterwards. The bare
# system is made once and kept as a tarball with its checksum; each run unpacks a fresh copy, so a
# run never sees what an earlier run changed. Downloaded packages are kept between runs (apt checks
# each against the signed lists). Everything mounted is unmounted and no process is left behind.
#   bash scripts/bare-machine.sh [--skip-if-fewer-cores N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${QUORVEL_BARE_DIR:-/var/tmp/quorvel-bare}
suite=bookworm
min_cores=0
if [[ ${1:-} == --skip-if-fewer-cores ]]; then
    min_cores=$2
fi

banner() {
    printf '\n%s\n%s\n%s\n\n' "################################################################" "# bare-machine: $*" \
        "################################################################" >&2
}

cores=$(nproc)
if ((cores < min_cores)); then
    banner "SKIPPED: this machine has $cores cores; the bare-machine run (two fresh Debian 12 systems," \
        "a build, the suite and the package) needs $min_cores to stay well inside CI's time limit." \
        "Run it where there are: bash scripts/bare-machine.sh"
    exit 0
fi
if (($(id -u) != 0)); then
    echo "bare-machine: must run as root (debootstrap, chroot and mounts)" >&2
    exit 1
fi

# The mirror that this machine's own apt sources name for Debian's main archive.
mirror() {
    local found=""
    if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
        found=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
            /etc/apt/sources.list.d/*.sources | head -n1)
    fi
    if [[ -z $found && -f /etc/apt/sources.list ]]; then
        found=$(awk '$1 == "deb" && $0 ~ / bookworm / && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; exit } }' \
            /etc/apt/sources.list | head -n1)
    fi
    echo "${found:-http://deb.debian.org/debian}"
}

need() {
    command -v "$1" >/dev/null 2>&1 && return 0
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$2" >/dev/null
}
need debootstrap debootstrap
need git git

url=$(mirror)
# Without the mirror there is nothing to try; that is this machine's state, not the program's.
if ! timeout 30 python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=20)' \
    "$url/dists/$suite/Release" 2>/dev/null; then
    banner "SKIPPED: the Debian mirror $url cannot be reached from this machine, so no bare system" \
        "can be made. Run it where the mirror can be reached: bash scripts/bare-machine.sh"
    exit 0
fi
mkdir -p "$base/archives"
key=$(printf '%s\n' "$url" "$suite" minbase 1 | sha256sum | cut -c1-16)
tarball=$base/$suite-minbase-$key.tar

# Unmounts everything mounted below folder $1, deepest first; mounted_under tells what is left.
unmount_under() {
    awk -v d="$1/" 'index($2, d) == 1 { print $2 }' /proc/mounts | sort -r | xargs -r -n1 umount -l 2>/dev/null || true
}
mounted_under() {
    awk -v d="$1/" 'index($2, d) == 1' /proc/mounts
}

# The pristine system: made once, checked by its checksum before every use.
if [[ ! -f $tarball || ! -f $tarball.sha256 ]] || ! (cd "$base" && sha256sum --quiet -c "$tarball.sha256" 2>/dev/null); then
    banner "making a bare Debian 12 ($suite, minbase) from $url"
    fresh=$(mktemp -d "$base/debootstrap.XXXXXX")
    # What debootstrap mounted inside the new system for its own steps goes before anything there
    # is removed.
    debootstrap --variant=minbase "$suite" "$fresh" "$url" >"$base/debootstrap.log" 2>&1 || {
        tail -n 20 "$base/debootstrap.log" >&2
        unmount_under "$fresh"
        [[ -z $(mounted_under "$fresh") ]] && rm -rf "$fresh"
        banner "FAILED: debootstrap from $url did not make a system (log above)"
        exit 1
    }
    unmount_under "$fresh"
    chmod 755 "$fresh"
    tar -C "$fresh" -cf "$tarball.part" .
    [[ -z $(mounted_under "$fresh") ]] && rm -rf "$fresh"
    mv "$tarball.part" "$tarball"
    (cd "$base" && sha256sum "$(basename "$tarball")" >"$tarball.sha256")
fi

chroots=()
# Unmounts what a chroot has mounted and ends every process whose root is inside it.
release() {
    local dir=$1 pid
    for pid in /proc/[0-9]*; do
        local at
        at=$(readlink "$pid/root" 2>/dev/null) || continue
        [[ $at == "$dir" || $at == "$dir/"* ]] && kill -9 "${pid#/proc/}" 2>/dev/null || true
    done
    unmount_under "$dir"
}
cleanup() {
    local dir
    for dir in "${chroots[@]}"; do
        release "$dir"
        [[ -z $(mounted_under "$dir") ]] && rm -rf "$dir"
    done
}
trap cleanup EXIT

# A fresh bare system with its file systems and the mirror's name resolution, in $unpacked.
unpack() {
    local dir
    dir=$(mktemp -d "$base/chroot.XXXXXX")
    chroots+=("$dir")
    # Its root folder is every user's, as on a real machine (mktemp makes it the caller's alone).
    chmod 755 "$dir"
    tar -C "$dir" -xf "$tarball"
    cp /etc/resolv.conf "$dir/etc/resolv.conf"
    mount -t proc proc "$dir/proc"
    mount --rbind /sys "$dir/sys" && mount --make-rslave "$dir/sys"
    mount --rbind /dev "$dir/dev" && mount --make-rslave "$dir/dev"
    mount --bind "$base/archives" "$dir/var/cache/apt/archives"
    unpacked=$dir
}

# Runs a command in chroot $1 as root with a login's environment and nothing of this one. With
# --isolated, in a network namespace of its own: no network (what the program and its tests must
# do without), and X servers of its own, since an X server's socket name is shared by every chroot
# of a network namespace and a test's server would otherwise meet one of this machine's.
inside() {
    local dir=$1 isolate=()
    shift
    if [[ ${1:-} == --isolated ]]; then
        isolate=(unshare --net)
        shift
    fi
    "${isolate[@]}" chroot "$dir" /usr/bin/env -i HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$*"
}

started=$SECONDS
step() { # name, optionally --isolated, then the command inside the system in $build_root
    local name=$1 begun=$SECONDS
    shift
    echo "bare-machine: $name" >&2
    if ! inside "$build_root" "$@"; then
        banner "FAILED: $name on a bare Debian 12"
        exit 1
    fi
    echo "bare-machine: $name took $((SECONDS - begun)) s" >&2
}

# --- the checkout in root's home folder: the README's test command, then the package -------------
unpack
build_root=$unpacked
git clone -q "$root" "$build_root/root/quorvel"
[[ $(stat -c %a "$build_root/root") == 700 ]] || chmod 700 "$build_root/root"
# What the two commands install comes first, from the mirror; the commands themselves then run
# without a network (they find nothing missing).
step "bash scripts/setup.sh" "cd /root/quorvel && QUORVEL_SETUP_EXTRA=package bash scripts/setup.sh"
step "bash scripts/test.sh" --isolated "cd /root/quorvel && bash scripts/test.sh"
step "bash scripts/package.sh" --isolated "cd /root/quorvel && bash scripts/package.sh"
deb=$(ls "$build_root"/root/quorvel/quorvel_*.deb)

# --- the package in a second bare system, used by an ordinary user --------------------------------
unpack
user_root=$unpacked
build_root_kept=$build_root
build_root=$user_root
cp "$deb" "$user_root/tmp/"
mkdir -p "$user_root/opt/quorvel-test/tests"
cp -r "$root/tests/e2e" "$user_root/opt/quorvel-test/tests/"
step "apt-get install ./$(basename "$deb")" \
    "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/$(basename "$deb") >/dev/null"
step "Quorvel --version" "Quorvel --version"
# The harness of the user's test: an X server and the tools that drive it, not the program's needs.
step "the test's X tools" \
    "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xvfb xauth x11-utils xdotool >/dev/null"
step "an ordinary user types into the installed program" --isolated \
    "QUORVEL_INSTALLED_PREFIX=/usr bash /opt/quorvel-test/tests/e2e/installed.sh /usr/bin/Quorvel /tmp"
build_root=$build_root_kept

banner "PASSED on a bare Debian 12 in $((SECONDS - started)) s: the README's test command, the package, the installed program used by an ordinary user"
