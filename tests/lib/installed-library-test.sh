#!/usr/bin/env bash
# The library as another program gets it: installed with cmake --install into a fresh prefix,
# then a C program compiled as C against it through pkg-config and through find_package, its
# exported symbols compared with the API's list, and (unless sanitized) the Python module's
# tests run from the installed tree.
#   installed-library-test.sh BUILD_DIR SOURCE_DIR "SANITIZER FLAGS" PYTHON_TOO(0|1)
set -euo pipefail
build=$1
source=$2
sanitize=$3
python_too=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

pc=$(find "$prefix" -name qxalpha.pc | head -n 1)
[ -n "$pc" ] || { echo "qxalpha.pc was not installed"; exit 1; }
libdir=$(dirname "$(dirname "$pc")")
export PKG_CONFIG_PATH=$(dirname "$pc")
export LD_LIBRARY_PATH=$libdir

# What qx-alpha writes for the sprite, to compare the library's bytes with.
cp "$source/tests/data/lib/sprite.png" "$work/fixed.png"
"$prefix/bin/qx-alpha" -q "$work/fixed.png"
args=("$source/tests/data/lib/sprite.png" "$work/fixed.png"
      "$source/tests/data/pngsuite/basn2c08.png")

status=0
echo "== the C program, through pkg-config =="
# shellcheck disable=SC2046,SC2086
cc -std=c99 -Wall -Wextra -Werror -pedantic $sanitize "$source/tests/lib/api-test.c" \
   $(pkg-config --cflags --libs qxalpha) -pthread -o "$work/api-test"
"$work/api-test" "${args[@]}" || status=1

echo "== the C program, through find_package =="
cmake -S "$source/tests/lib/consumer" -B "$work/consumer" -G Ninja \
      -DCMAKE_PREFIX_PATH="$prefix" -DAPI_TEST_SOURCE="$source/tests/lib/api-test.c" \
      -DCMAKE_C_FLAGS="$sanitize" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer" "${args[@]}" >/dev/null || { echo "FAILED: the find_package build"; status=1; }

echo "== exported symbols =="
nm -D --defined-only "$libdir/libqxalpha.so.1" | awk '$2 ~ /^[TDRBWV]$/ {print $3}' |
    sed 's/@.*//' | grep -v '^QXALPHA_' | sort >"$work/symbols"
if diff -u "$source/lib/exported-symbols.txt" "$work/symbols"; then
    echo "the exported symbols are exactly the API's"
else
    echo "FAILED: the exported symbols differ from lib/exported-symbols.txt"
    status=1
fi
soname=$(readelf -d "$libdir/libqxalpha.so.1" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = libqxalpha.so.1 ] || { echo "FAILED: SONAME is '$soname'"; status=1; }

if [ "$python_too" = 1 ]; then
    echo "== the Python module, installed =="
    QXA_TEST_DATA=$source/tests/data QX_ALPHA=$prefix/bin/qx-alpha \
        PYTHONPATH=$prefix/lib/python3/dist-packages \
        /usr/bin/python3 -m pytest -q -p no:cacheprovider "$source/tests/lib/test_qxalpha.py" ||
        status=1
fi
exit $status
