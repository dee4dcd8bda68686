#!/usr/bin/env bash
# Cross-builds the Windows executable and its test program into build dir $1 (default
# build-win): quendrel.exe and quendrel_tests.exe, both self-contained.
#
# The MariaDB client library comes from Debian's own source package of the server: apt
# fetches it through a sources list of our own under $1/deps (the system's apt setup is
# not touched), once; the library is built static, with Windows' own TLS (schannel).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$root/build-win}" && cd "${1:-$root/build-win}" && pwd)
jobs=${JOBS:-2}
deps=$build/deps
apt_dir=$deps/apt
toolchain=$root/cmake/mingw-w64-x86_64.cmake

# deb-src stanzas for the Debian archives the system's deb lines use.
write_sources() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  local out=$apt_dir/sources.list.d/debian-src.sources
  : >"$out"
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /Types:[^\n]*deb/ && /URIs:[^\n]*debian/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
      "$file" >>"$out"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list \
      >"$apt_dir/sources.list.d/debian-src.list"
  fi
}

apt_options() {
  echo -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
    -o APT::Sandbox::User="$(id -un)"
}
apt_private() { apt-get -q $(apt_options) "$@"; }
apt_cache() { apt-cache $(apt_options) "$@"; }

# $deps/<package>-src: the source tree of Debian's package $1, restricted to the paths
# matching the tar pattern $2 when given.
fetch_source() {
  local package=$1 pattern=${2:-} tree=$deps/$1-src
  [ -f "$tree/.complete" ] && return 0
  if ! ls "$deps/download-$package"/*.orig.tar.* >/dev/null 2>&1; then
    write_sources
    apt_private update >/dev/null
    mkdir -p "$deps/download-$package"
    # Newest version first; a version the mirror no longer serves is skipped.
    local version
    for version in $(apt_cache showsrc "$package" | sed -n 's/^Version: //p' | sort -Vru); do
      (cd "$deps/download-$package" &&
        apt_private source --download-only "$package=$version" >/dev/null 2>&1) && break
      rm -f "$deps/download-$package"/*
    done
  fi
  rm -rf "$tree" && mkdir -p "$tree"
  local archive
  archive=$(ls "$deps/download-$package"/*.orig.tar.* 2>/dev/null | head -n1)
  [ -n "$archive" ] || { echo "cannot download the source package $package" >&2; exit 1; }
  tar xf "$archive" -C "$tree" --strip-components=1 ${pattern:+--wildcards "$pattern"}
  touch "$tree/.complete"
}

# Connector/C: the static libmariadbclient with schannel. Every sign-in plugin is linked
# in: the executable ships alone, and a plugin left as a DLL is looked for at sign-in and
# is not there (caching_sha2_password is the default of MySQL 8.4 and 9). That includes
# mysql_clear_password, as Linux's client library offers it: as a DLL it would be looked for
# by bare name along the DLL search path, a LocalSystem service loading whatever it finds.
static_plugins=(caching_sha2_password sha256_password client_ed25519 mysql_clear_password)
build_mariadb_client() {
  fetch_source mariadb 'mariadb-*/libmariadb/*'
  local source=$deps/mariadb-src/libmariadb out=$deps/mariadb-build
  local options=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
    -DWITH_SSL=SCHANNEL -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF -DWITH_EXTERNAL_ZLIB=OFF
    -DCLIENT_PLUGIN_DIALOG=STATIC -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF
    -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC
    -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=STATIC)
  # The options of the last configure, beside its cache: other options mean a configure
  # from scratch, since a cache keeps what an earlier configure set.
  local stamp=$out/quendrel-configure-options
  if [ ! -f "$out/CMakeCache.txt" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${options[*]}" ]; then
    rm -rf "$out"
    cmake -S "$source" -B "$out" "${options[@]}" >"$deps/mariadb-configure.log" ||
      { cat "$deps/mariadb-configure.log" >&2; exit 1; }
    local listed plugin
    listed=$(sed -n 's/.*Static PLUGINS[: ]*//p' "$deps/mariadb-configure.log" | tr ';' ' ')
    for plugin in "${static_plugins[@]}"; do
      [[ " $listed " == *" $plugin "* ]] ||
        { echo "the client library does not link $plugin in: $listed" >&2; exit 1; }
    done
    printf '%s' "${options[*]}" >"$stamp"
  fi
  cmake --build "$out" -j "$jobs" --target mariadbclient >"$deps/mariadb-build.log" 2>&1 ||
    { tail -n 40 "$deps/mariadb-build.log" >&2; exit 1; }
}

build_mariadb_client
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENDREL_MARIADB_SOURCE="$deps/mariadb-src/libmariadb" \
  -DQUENDREL_MARIADB_BUILD="$deps/mariadb-build" \
  -DQUENDREL_GTEST_SOURCE=/usr/src/googletest >/dev/null
cmake --build "$build" -j "$jobs" --target quendrel quendrel_tests
