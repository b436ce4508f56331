#!/usr/bin/env bash
# Installs the build into a scratch root and builds a small C program
# against it twice: through pkg-config and through CMake's find_package.
# Usage: install_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

DESTDIR="$work/root" cmake --install "$build" --prefix /usr/local >/dev/null
prefix="$work/root/usr/local"
for f in lib/libvcal.so include/vcal/vcal.h lib/pkgconfig/vcal.pc lib/cmake/vcal/vcalConfig.cmake \
         bin/vcal-view share/applications/vcal-view.desktop bin/vcal share/man/man1/vcal.1 \
         share/bash-completion/completions/vcal; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
find "$work/root" -name npvcal.so | grep -q . || { echo "plug-in not installed"; exit 1; }

cat > "$work/use.c" <<'C'
#include "vcal/vcal.h"
#include <stdio.h>
int main(void) {
    uint32_t minutes = 0;
    if (vCal_ConvertDateStrToMinute("19910101T000100Z", &minutes, NULL, NULL) != 0 || minutes != 1) return 1;
    puts("ok");
    return 0;
}
C

# pkg-config, with the prefix moved to the scratch root.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
flags=$(pkg-config --define-variable=prefix="$prefix" --cflags --libs vcal)
cc -std=c99 -Wall -Werror "$work/use.c" $flags -o "$work/use-pc"
LD_LIBRARY_PATH="$prefix/lib" "$work/use-pc" | grep -q ok

# CMake package.
mkdir -p "$work/proj"
cp "$work/use.c" "$work/proj/use.c"
cat > "$work/proj/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.20)
project(use C)
find_package(vcal 1 REQUIRED)
add_executable(use use.c)
target_link_libraries(use PRIVATE vcal::vcal)
CM
cmake -S "$work/proj" -B "$work/proj/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/proj/build" >/dev/null
LD_LIBRARY_PATH="$prefix/lib" "$work/proj/build/use" | grep -q ok
echo "install check: ok"
