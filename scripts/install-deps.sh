#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# As root it runs apt-get; as anyone else it prints the line to run and fails.
set -euo pipefail

packages=(cmake make g++ pkg-config mariadb-server mariadb-client libmariadb-dev libssl-dev
  libsystemd-dev googletest libgtest-dev openssl clang libclang-rt-14-dev
  # The Windows build (make windows), its installer (make msi: wixl, and msibuild from
  # msitools) and their tests under wine.
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 wixl msitools)

# The Debian package and the metrics: make deb (dpkg-dev for dpkg-shlibdeps and
# dpkg-buildflags), its test (lintian), promtool (prometheus), a real node_exporter and
# curl to read it back.
packages+=(dpkg-dev lintian prometheus prometheus-node-exporter curl)

# The store on MySQL: Debian's MySQL server runs in a tree of the unstable suite made by
# debootstrap (scripts/mysql-db.sh).
packages+=(debootstrap)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
