#!/usr/bin/env bash
# install-deps waits while another package manager holds apt's locks (the
# package lists' and dpkg's) and installs once they are free; a lock held
# past the wait fails the run. Real apt over a private root (APT_CONFIG)
# with a one-package local repository; dpkg itself is /bin/true, and a
# dpkg-query stand-in reports that package as the only one missing.
set -euo pipefail
script=$1
if [ "$(id -u)" -ne 0 ]; then echo "skipped: needs root (apt's locks)"; exit 77; fi
for tool in apt-get dpkg-deb dpkg-scanpackages python3; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
scratch=$(mktemp -d)
holders=()
cleanup() {
  for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

root=$scratch/root
mkdir -p "$root"/etc/apt/{apt.conf.d,sources.list.d,preferences.d} "$root"/var/lib/apt/lists/partial \
  "$root"/var/lib/dpkg "$root"/var/cache/apt/archives/partial "$root"/var/log/apt "$scratch"/repo \
  "$scratch"/pkg/DEBIAN "$scratch"/bin
touch "$root"/var/lib/dpkg/status
printf 'Package: xauth\nVersion: 99\nArchitecture: all\nMaintainer: t <t@example.invalid>\nDescription: x\n' \
  > "$scratch"/pkg/DEBIAN/control
dpkg-deb -b "$scratch"/pkg "$scratch"/repo/xauth.deb >/dev/null
(cd "$scratch"/repo && dpkg-scanpackages . /dev/null > Packages 2>/dev/null)
echo "deb [trusted=yes] file:$scratch/repo ./" > "$root"/etc/apt/sources.list
cat > "$scratch"/apt.conf <<EOF
Dir "$root/";
Dir::State::status "$root/var/lib/dpkg/status";
Dir::Bin::dpkg "/bin/true";
EOF
cat > "$scratch"/bin/dpkg-query <<'EOF'
#!/bin/sh
for last; do :; done
[ "$last" = xauth ] && exit 1
echo "install ok installed"
EOF
chmod +x "$scratch"/bin/dpkg-query
export APT_CONFIG=$scratch/apt.conf PATH=$scratch/bin:$PATH

# Holds a lock as apt and dpkg take it (fcntl) for $2 seconds.
hold() {
  python3 -c 'import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[1] + ".held", "w").close()
time.sleep(float(sys.argv[2]))' "$1" "$2" &
  holders+=($!)
  while [ ! -e "$1.held" ]; do
    kill -0 "${holders[-1]}" 2>/dev/null || { echo "FAIL: cannot hold $1"; exit 1; }
    sleep 0.05
  done
  rm -f "$1.held"
}

hold "$root"/var/lib/apt/lists/lock 2
hold "$root"/var/lib/dpkg/lock-frontend 4
if ! out=$(INSTALL_DEPS_LOCK_WAIT=60 "$script" 2>&1); then
  echo "FAIL: install-deps gave up while the locks were held briefly:"; echo "$out"; exit 1
fi
grep -q "waiting" <<<"$out" || { echo "FAIL: no word of the wait:"; echo "$out"; exit 1; }

hold "$root"/var/lib/apt/lists/lock 60
if out=$(INSTALL_DEPS_LOCK_WAIT=2 "$script" 2>&1); then
  echo "FAIL: install-deps went on past its wait:"; echo "$out"; exit 1
fi
grep -q "Could not get lock" <<<"$out" || { echo "FAIL: the reason is not shown:"; echo "$out"; exit 1; }
echo "ok"
