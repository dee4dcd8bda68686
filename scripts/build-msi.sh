#!/usr/bin/env bash
# Builds the Windows installer from a Windows build (make windows) with Debian's wixl:
#   scripts/build-msi.sh <windows build dir> [version]
# writes <build dir>/quendrel-<version>.msi; the version defaults to the project's.
# MONITOR.INI is the Debian package's template with a Windows header and Windows line ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?windows build directory}" && pwd)
version=${2:-$(grep -o 'quendrel VERSION [0-9.]*' "$root/CMakeLists.txt" | cut -d' ' -f3)}
[ -f "$build/quendrel.exe" ] || {
  echo "$build/quendrel.exe is missing: run make windows first" >&2
  exit 1
}
staging=$build/msi
rm -rf "$staging"
mkdir -p "$staging"
{
  cat "$root/packaging/windows/MONITOR.INI.head"
  sed -n '/^\[VELMORA\]/,$p' "$root/packaging/MONITOR.INI"
} | sed 's/$/\r/' >"$staging/MONITOR.INI"
cp "$build/quendrel.exe" "$root/README.md" "$root/packaging/windows/quendrel.wxs" "$staging/"
out=$build/quendrel-$version.msi
# wixl takes the files' sources relative to the directory it runs in.
# wixl ignores, with a warning only, what it does not know: here that is an error.
(cd "$staging" && wixl --arch x64 -D Version="$version" -o "$out" quendrel.wxs) 2>"$staging/wixl.err"
if grep -q . "$staging/wixl.err"; then
  cat "$staging/wixl.err" >&2
  rm -f "$out"
  exit 1
fi
# What wixl cannot say. MONITOR.INI's component: 64-bit (256), permanent (16), never
# overwritten (128). The event sources' message file as an expandable string ("#%"), as the
# event log documents it. A major upgrade removes the older version right after
# InstallValidate (1400), before anything is installed, rather than after InstallFinalize.
msibuild "$out" -q "UPDATE \`Component\` SET \`Attributes\` = 400 WHERE \`Component\` = 'Configuration'" \
  -q "UPDATE \`Registry\` SET \`Value\` = '#%[#quendrel.exe]' WHERE \`Name\` = 'EventMessageFile'" \
  -q "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 1401 WHERE \`Action\` = 'RemoveExistingProducts'"
echo "$out"
