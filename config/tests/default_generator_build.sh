#!/usr/bin/env bash
# Configures a fresh build tree with CMake's default generator, Unix Makefiles, which
# (unlike Ninja) makes no folder for a command's output, and builds every generated
# source in it, one command at a time.
# Usage: default_generator_build.sh <source dir> <page build dir> <C++ compiler>
set -euo pipefail
source=$1 dist=$2 compiler=$3
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

cmake -S "$source" -B "$tree" -G "Unix Makefiles" \
  -DTINDREL_DIST_DIR="$dist" -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
cmake --build "$tree" --target tindrel_generated -j 1

for file in include/tindrel/config/settings.hpp asset_table_data.cpp window_icon.cpp; do
  [ -s "$tree/config/generated/$file" ] || { echo "FAIL: $file was not generated" >&2; exit 1; }
done
echo "every generated source builds with Unix Makefiles"
