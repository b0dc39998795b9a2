#!/usr/bin/env bash
# Builds the plug-in, the app, the tests and the benchmarks, then runs every test.
#
#   ./scripts/test.sh                          all tests, then the threaded ones under ThreadSanitizer
#   ZIZIVEDI_SANITIZE=address ./scripts/test.sh  everything built and run with address+undefined
#   ZIZIVEDI_SANITIZE=thread ./scripts/test.sh   everything built and run with ThreadSanitizer
#   ZIZIVEDI_TSAN=0 ./scripts/test.sh            skip the ThreadSanitizer pass
#   ZIZIVEDI_FUZZ_SECONDS=0 ./scripts/test.sh    skip the fuzzers (default: 45 s of the curve-file one,
#                                                then ZIZIVEDI_AUDIO_FUZZ_SECONDS, 30 s, of the audio-file one)
set -euo pipefail
source "$(dirname "$0")/common.sh"

zz_require_packages "${ZZ_BUILD_PACKAGES[@]}" "${ZZ_TEST_PACKAGES[@]}"

sanitize=${ZIZIVEDI_SANITIZE:-}
build="$zz_root/build${sanitize:+-$sanitize}"

if [ "$sanitize" = address ]; then
    # Full stacks on allocation, so the suppression of FFTW's planner tables can match.
    export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export LSAN_OPTIONS="suppressions=$zz_root/tests/support/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi
jobs=$(zz_jobs)

# Display-needing tests run on a private X server, never on the user's desktop.
with_display() {
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
}

zz_say "Checking the formatting"
"$zz_root/scripts/check-format.sh"

zz_say "Building in $build"
zz_configure "$build" -DZIZIVEDI_SANITIZE="$sanitize" -DZIZIVEDI_BUILD_TESTS=ON -DZIZIVEDI_BUILD_PROGRAMS=ON
cmake --build "$build" -j "$jobs"

zz_say "Running the tests"
(cd "$build" && with_display ctest --output-on-failure -j "$jobs" --timeout 900)

# Pictures of the interface's scenes at scales 1 and 2, for people to look at.
zz_say "Drawing the interface's scenes into $build/shots"
with_display "$build/tests/zizivedi-shots" "$build/shots" >/dev/null

# The plug-in bundle through the two standard VST3 validators: pluginval at strictness 10 with its
# editor tests, and the VST3 SDK's validator in extensive mode.
validators="$zz_root/../shared/tools/validate-vst3"
if [ -n "$sanitize" ]; then
    : # a sanitizer build of the plug-in cannot load into the validators
elif [ -x "$validators" ]; then
    zz_require_packages xz-utils
    zz_say "Validating the VST3 bundle"
    "$validators" --gui "$build/Zizivedi_artefacts/Release/VST3/Zizivedi.vst3"
else
    echo "The VST3 validators are not beside the project ($validators): the bundle was not validated." >&2
    [ "${CI:-}" = true ] && exit 1
fi

# The curve-file reader under libFuzzer for a bounded time, in a small clang tree of its own (only
# the reader's sources and juce_core): no crash, no hang, no allocation out of proportion to the
# input. The seed corpus is copied so the run never grows the committed one.
fuzz_seconds=${ZIZIVEDI_FUZZ_SECONDS:-45}
if [ -z "$sanitize" ] && [ "$fuzz_seconds" != 0 ]; then
    zz_require_packages clang-14 libclang-rt-14-dev
    fuzz="$zz_root/build-fuzz"
    zz_say "Building the curve-file fuzzer with clang in $fuzz"
    zz_configure "$fuzz" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DZIZIVEDI_FUZZ=ON -DZIZIVEDI_BUILD_TESTS=ON -DZIZIVEDI_BUILD_PROGRAMS=OFF
    cmake --build "$fuzz" -j "$jobs" --target zizivedi_curvefile_fuzz zizivedi_audiofile_fuzz zizivedi_sessionstate_fuzz
    corpus=$(mktemp -d)
    artifacts=$(mktemp -d)
    cp "$zz_root"/tests/fuzz/corpus/* "$corpus"/
    zz_say "Fuzzing the curve-file reader for $fuzz_seconds s"
    if ! "$fuzz/tests/fuzz/zizivedi_curvefile_fuzz" -max_total_time="$fuzz_seconds" -max_len=20000 \
            -rss_limit_mb=1024 -malloc_limit_mb=32 -timeout=10 -print_final_stats=1 \
            -dict="$zz_root/tests/fuzz/curvefile.dict" -artifact_prefix="$artifacts/" "$corpus" \
            > "$artifacts/fuzz.log" 2>&1; then
        tail -n 60 "$artifacts/fuzz.log" >&2
        echo "The curve-file fuzzer failed; its input and log are kept in $artifacts" >&2
        rm -rf "$corpus"
        exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$artifacts/fuzz.log" || true
    rm -rf "$corpus" "$artifacts"

    # The audio-file reader (JUCE's readers, libmpg123, TagLib) the same way, for a shorter time.
    audio_fuzz_seconds=${ZIZIVEDI_AUDIO_FUZZ_SECONDS:-30}
    corpus=$(mktemp -d)
    artifacts=$(mktemp -d)
    cp "$zz_root"/tests/fuzz/audiofile-corpus/* "$corpus"/
    zz_say "Fuzzing the audio-file reader for $audio_fuzz_seconds s"
    if ! "$fuzz/tests/fuzz/zizivedi_audiofile_fuzz" -max_total_time="$audio_fuzz_seconds" -max_len=16384 \
            -rss_limit_mb=1024 -malloc_limit_mb=64 -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$artifacts/" "$corpus" > "$artifacts/fuzz.log" 2>&1; then
        tail -n 60 "$artifacts/fuzz.log" >&2
        echo "The audio-file fuzzer failed; its input and log are kept in $artifacts" >&2
        rm -rf "$corpus"
        exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$artifacts/fuzz.log" || true
    rm -rf "$corpus" "$artifacts"

    # The session-state reader: a state read must write and read back unchanged.
    session_fuzz_seconds=${ZIZIVEDI_SESSION_FUZZ_SECONDS:-30}
    corpus=$(mktemp -d)
    artifacts=$(mktemp -d)
    cp "$zz_root"/tests/fuzz/session-corpus/* "$corpus"/
    zz_say "Fuzzing the session-state reader for $session_fuzz_seconds s"
    if ! "$fuzz/tests/fuzz/zizivedi_sessionstate_fuzz" -max_total_time="$session_fuzz_seconds" -max_len=16384 \
            -rss_limit_mb=1024 -malloc_limit_mb=32 -timeout=10 -print_final_stats=1 \
            -dict="$zz_root/tests/fuzz/sessionstate.dict" -artifact_prefix="$artifacts/" "$corpus" \
            > "$artifacts/fuzz.log" 2>&1; then
        tail -n 60 "$artifacts/fuzz.log" >&2
        echo "The session-state fuzzer failed; its input and log are kept in $artifacts" >&2
        rm -rf "$corpus"
        exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$artifacts/fuzz.log" || true
    rm -rf "$corpus" "$artifacts"
fi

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
