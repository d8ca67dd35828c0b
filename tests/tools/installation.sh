#!/usr/bin/env bash
# Installs the build into an empty prefix and uses it with nothing else at hand.   usage: installation.sh BUILD SOURCE
set -euo pipefail
build=$1 source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
export HOME=$prefix/home MIRAVEL_ROOT=$prefix/root

cmake --install "$build" --prefix "$prefix" >/dev/null
PKG_CONFIG_LIBDIR=$(dirname "$(find "$prefix" -name miravel.pc)")
export PKG_CONFIG_LIBDIR
read -ra flags < <(pkg-config --cflags --libs miravel)
library=$(pkg-config --variable=libdir miravel)/libmiravel.so
cc=(cc -std=c11 -Wall -Wextra -Wpedantic -Werror)

echo "Each header stands alone, in C"
for header in "$prefix"/include/miravel/*.h; do
  printf '#include <miravel/%s>\nint main(void) { return 0; }\n' "${header##*/}" | "${cc[@]}" -x c -fsyntax-only - "${flags[0]}"
done

echo "The library exports what its version script lists, and nothing else"
diff <(sed -n 's/^ *\([A-Za-z_][A-Za-z_0-9]*\);$/\1/p' "$source/src/exports.map" | sort) \
  <(nm --dynamic --defined-only --format=just-symbols "$library" | sort)

echo "The example host builds and is answered"
"${cc[@]}" "$source/docs/host.c" "${flags[@]}" -o "$prefix/host"
LD_LIBRARY_PATH=${library%/*} "$prefix/host" | grep '<disk_space>[0-9]'

echo "The installed tools run"
"$prefix/bin/miravel-host" getFreeDiskSpace installpath=/ | grep disk_space
"$prefix/bin/miravel-image" info -plist | grep '<plist'
