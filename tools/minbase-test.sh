#!/usr/bin/env bash
# Runs a command (./dev test unless given) in this checkout's clone inside a
# minimal Debian 12 root, as root:
#   tools/minbase-test.sh <root> [command...]
# The root is made with `debootstrap --variant=minbase bookworm` when it does
# not exist yet (needs debootstrap and the Debian mirror); the committed HEAD
# of this checkout is cloned to <root>/src/dorvi, or fetched there again.
#
# The tests make user namespaces, which the kernel refuses inside a chroot, so
# the root becomes the root of a private mount namespace instead (pivot_root).
# /proc, /sys, /dev (with /dev/pts and /dev/shm) and a tmpfs /tmp are mounted
# inside that namespace only: they go with it, and the machine's own mounts
# are never touched.
set -euo pipefail

if [ $# -lt 1 ] || [ "$(id -u)" -ne 0 ]; then
  echo "usage (as root): tools/minbase-test.sh <root> [command...]" >&2
  exit 2
fi
root=$(realpath -m "$1")
shift
[ $# -gt 0 ] || set -- ./dev test
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mirror=http://deb.debian.org/debian

if [ ! -x "$root/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
# debootstrap writes no hosts file; an installed system has one, and the
# end-to-end tests mount theirs over it.
[ -e "$root/etc/hosts" ] || printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"

clone="$root/src/dorvi"
if [ -d "$clone/.git" ]; then
  git -C "$clone" fetch -q "$source" HEAD
  git -C "$clone" checkout -q --detach FETCH_HEAD
else
  mkdir -p "$root/src"
  git clone -q "$source" "$clone"
fi

command=$(printf '%q ' "$@")
exec unshare --mount --propagation private -- /bin/bash -euc '
  root=$1 command=$2
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  cd "$root"
  pivot_root . .
  umount -l .
  cd /src/dorvi
  exec /usr/bin/env -i HOME=/root TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "$command"
' minbase "$root" "$command"
