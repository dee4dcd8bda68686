#!/usr/bin/env bash
# Proves the Debian package on this machine, as root: lintian finds no error; dpkg -i puts
# every file where the README says with its mode; /INSTALL and /UNINSTALL leave the
# package's unit alone; a newer version with a changed template, installed unattended,
# keeps an edited MONITOR.INI; dpkg -r and dpkg -P remove what they should. The machine is left as it was
# found: the script refuses to run where quendrel is installed already, and purges what it
# installed however it ends.
#
#   scripts/deb-test.sh build/quendrel_<version>_amd64.deb
set -euo pipefail

deb=$(realpath "${1:?path of the .deb}")
checks=0
fail() {
  echo "deb-test: FAILED: $*" >&2
  exit 1
}
pass() {
  checks=$((checks + 1))
  echo "deb-test: ok: $*"
}

[ "$(id -u)" -eq 0 ] || fail "must run as root (it installs and removes the package)"
if dpkg-query -W -f='${Status}' quendrel 2>/dev/null | grep -qv 'not-installed'; then
  fail "quendrel is installed on this machine already; this test would disturb it"
fi

work=$(mktemp -d)
installed=no
cleanup() {
  if [ "$installed" = yes ]; then dpkg -P quendrel >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mode_owner() { stat -c '%a %U:%G' "$1"; }
expect_mode() {
  [ "$(mode_owner "$1")" = "$2" ] || fail "$1 is $(mode_owner "$1" 2>&1), expected $2"
  pass "$1 $2"
}
expect_link() {
  [ "$(readlink "$1")" = "$2" ] || fail "$1 should be a link to $2, is '$(readlink "$1" || true)'"
  pass "$1 -> $2"
}
expect_gone() {
  for path in "$@"; do
    if [ -e "$path" ] || [ -L "$path" ]; then fail "$path is still there"; fi
  done
  pass "gone: $*"
}
status_of() { dpkg-query -W -f='${Status}' quendrel 2>/dev/null || echo "unknown"; }

config=/etc/quendrel/MONITOR.INI
unit=/lib/systemd/system/cadQuendrel.service
wants=/etc/systemd/system/multi-user.target.wants/cadQuendrel.service
version=$(dpkg-deb -f "$deb" Version)

# --- lintian: errors fail the test; the warnings kept are listed in the README.
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.txt" ||
  fail "lintian reports errors"
pass "lintian: no errors"

# --- install
installed=yes
dpkg -i "$deb" >"$work/install.txt" 2>&1 || { cat "$work/install.txt"; fail "dpkg -i"; }
cat "$work/install.txt"
grep -q "^quendrel: set the database servers in $config, then start the service: systemctl start cadQuendrel$" \
  "$work/install.txt" || fail "install did not say what to edit and how to start"
pass "install says what to edit and how to start"
[ "$(status_of)" = "install ok installed" ] || fail "status after install: $(status_of)"

expect_mode /usr/lib/quendrel/quendrel "755 root:root"
expect_link /usr/lib/quendrel/MONITOR.INI /etc/quendrel/MONITOR.INI
expect_link /usr/sbin/quendrel ../lib/quendrel/quendrel
expect_mode "$config" "640 root:root"
expect_mode "$unit" "644 root:root"
expect_link "$wants" "$unit"
for doc in README.md.gz copyright changelog.gz; do
  expect_mode "/usr/share/doc/quendrel/$doc" "644 root:root"
done
dpkg-query -W -f='${Conffiles}\n' quendrel | grep -q "^ $config " || fail "$config is no conffile"
pass "$config is a conffile"
grep -qx 'ExecStart=/usr/lib/quendrel/quendrel' "$unit" || fail "the unit does not run the package's executable"
pass "the unit runs /usr/lib/quendrel/quendrel"
[ "$(quendrel /VERSION)" = "quendrel $version" ] || fail "quendrel /VERSION says '$(quendrel /VERSION)'"
pass "quendrel /VERSION = $version"
if grep -Eq '^[[:space:]]*[^;[:space:]][^=]*=' "$config"; then fail "the shipped $config sets a key"; fi
pass "the shipped $config sets no key"

# --- the package owns the unit: /INSTALL and /UNINSTALL leave it alone and say so
for switch in /INSTALL /UNINSTALL; do
  if quendrel "$switch" >"$work/switch.txt" 2>&1; then fail "quendrel $switch succeeded over the package's unit"; fi
  grep -q "the quendrel package installed the service ($unit): use 'systemctl" "$work/switch.txt" ||
    { cat "$work/switch.txt"; fail "quendrel $switch did not say to use systemctl"; }
  expect_link "$wants" "$unit"
  expect_gone /etc/systemd/system/cadQuendrel.service
done
pass "/INSTALL and /UNINSTALL refuse the package's unit and say to use systemctl"

# --- edit the configuration; the executable reads it through the link beside it, and names
# the file the operator edits
printf 'HOST_I=127.0.0.1\nPORTA_I=1\nHOST=127.0.0.1\nPORTA=1\n' >>"$config"
edited=$(sha256sum "$config")
quendrel /CHECK >"$work/check.txt" 2>&1 || true
grep -q "^configuration file: $config\$" "$work/check.txt" &&
  grep -q 'internal (ERP) database: host=127.0.0.1 port=1 ' "$work/check.txt" ||
  { cat "$work/check.txt"; fail "quendrel /CHECK does not read the edited $config"; }
pass "the executable reads $config through /usr/lib/quendrel/MONITOR.INI"

# --- upgrade to a newer version, unattended: the same package with a higher version number
# and a changed configuration template, installed the way the README says, with no
# terminal to prompt on. The edited file stays; the new template lands beside it.
newer_version="$version.1"
dpkg-deb -R "$deb" "$work/newer"
sed -i "s/^Version: .*/Version: $newer_version/" "$work/newer/DEBIAN/control"
echo '; a line the newer template adds' >>"$work/newer$config"
dpkg-deb --root-owner-group -b "$work/newer" "$work/quendrel_${newer_version}_amd64.deb" >/dev/null
DEBIAN_FRONTEND=noninteractive dpkg --force-confdef --force-confold \
  -i "$work/quendrel_${newer_version}_amd64.deb" >"$work/upgrade.txt" 2>&1 </dev/null ||
  { cat "$work/upgrade.txt"; fail "dpkg -i of the newer version"; }
cat "$work/upgrade.txt"
[ "$(dpkg-query -W -f='${Version}' quendrel)" = "$newer_version" ] || fail "the upgrade did not happen"
[ "$(status_of)" = "install ok installed" ] || fail "status after the upgrade: $(status_of)"
[ "$(sha256sum "$config")" = "$edited" ] || fail "the upgrade changed the edited $config"
grep -q '^; a line the newer template adds$' "$config.dpkg-dist" ||
  fail "the newer template is not beside the edited file as $config.dpkg-dist"
expect_mode "$config" "640 root:root"
expect_link "$wants" "$unit"
if grep -q 'set the database servers' "$work/upgrade.txt"; then
  fail "the upgrade asked to edit a configuration that is set"
fi
pass "unattended upgrade to $newer_version kept the edited $config, the new template beside it"

# --- remove: the service is disabled and the program gone; the configuration stays
dpkg -r quendrel >"$work/remove.txt" 2>&1 || { cat "$work/remove.txt"; fail "dpkg -r"; }
[ "$(status_of)" = "deinstall ok config-files" ] || fail "status after remove: $(status_of)"
expect_gone /usr/lib/quendrel /usr/sbin/quendrel "$unit" "$wants" /usr/share/doc/quendrel
[ "$(sha256sum "$config")" = "$edited" ] || fail "remove changed $config"
pass "remove kept $config"

# --- installed again after the remove: enabled again, with the kept configuration
# The kept file was edited from the newer template: unattended, as an upgrade, it stays.
DEBIAN_FRONTEND=noninteractive dpkg --force-confdef --force-confold -i "$deb" \
  >"$work/reinstall.txt" 2>&1 </dev/null || { cat "$work/reinstall.txt"; fail "dpkg -i after remove"; }
expect_link "$wants" "$unit"
[ "$(sha256sum "$config")" = "$edited" ] || fail "installing again changed $config"
pass "installing again after a remove kept $config"

# --- purge: nothing is left
dpkg -P quendrel >"$work/purge.txt" 2>&1 || { cat "$work/purge.txt"; fail "dpkg -P"; }
installed=no
if dpkg-query -W quendrel >/dev/null 2>&1; then fail "dpkg still knows quendrel after purge"; fi
expect_gone /etc/quendrel /var/lib/systemd/deb-systemd-helper-enabled/cadQuendrel.service.dsh-also \
  /var/lib/systemd/deb-systemd-helper-enabled/multi-user.target.wants/cadQuendrel.service

echo "deb-test: $checks passed, 0 failed"
