#!/usr/bin/env bash
# Builds the plug-in, the app, the tests and the benchmarks, then runs every test.
#
#   ./scripts/test.sh                          all tests, then the threaded ones under ThreadSanitizer
#   ZIZIVEDI_SANITIZE=address ./scripts/test.sh  everything built and run with address+undefined
#   ZIZIVEDI_SANITIZE=thread ./scripts/test.sh   everything built and run with ThreadSanitizer
#   ZIZIVEDI_TSAN=0 ./scripts/test.sh            skip the ThreadSanitizer pass
set -euo pipefail
source "$(dirname "$0")/common.sh"

zz_require_packages "${ZZ_BUILD_PACKAGES[@]}" "${ZZ_TEST_PACKAGES[@]}"

sanitize=${ZIZIVEDI_SANITIZE:-}
build="$zz_root/build${sanitize:+-$sanitize}"
jobs=$(zz_jobs)

# Display-needing tests run on a private X server, never on the user's desktop.
with_display() {
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
}

zz_say "Building in $build"
zz_configure "$build" -DZIZIVEDI_SANITIZE="$sanitize" -DZIZIVEDI_BUILD_TESTS=ON -DZIZIVEDI_BUILD_PROGRAMS=ON
cmake --build "$build" -j "$jobs"

zz_say "Running the tests"
(cd "$build" && with_display ctest --output-on-failure -j "$jobs" --timeout 900)

# The tests of threaded hand-overs again, under ThreadSanitizer (their names end in "Threaded").
if [ -z "$sanitize" ] && [ "${ZIZIVEDI_TSAN:-1}" != 0 ]; then
    tsan="$zz_root/build-tsan"
    zz_say "Building the tests with ThreadSanitizer in $tsan"
    zz_configure "$tsan" -DZIZIVEDI_SANITIZE=thread -DZIZIVEDI_BUILD_TESTS=ON -DZIZIVEDI_BUILD_PROGRAMS=OFF
    cmake --build "$tsan" -j "$jobs" --target zizivedi_tests
    if "$tsan/tests/zizivedi_tests" --gtest_list_tests --gtest_filter='*Threaded*' | grep -q '^  '; then
        zz_say "Running the threaded tests under ThreadSanitizer"
        (cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
            with_display ctest --output-on-failure -j "$jobs" --timeout 900 -R 'Threaded')
    fi
fi
