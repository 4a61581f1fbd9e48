#!/usr/bin/env bash
# Installs what is missing (what the tests add included), builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs every test there through
# CTest (the tests carry the sanitizers' settings). ./run.sh keeps the
# optimised build in build/.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps --for-tests
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$(nproc)"
