#!/usr/bin/env bash
# Builds the plug-in, the app, the tests and the benchmarks, then runs every test.
#
#   ./scripts/test.sh                          all tests, then all again under AddressSanitizer and
#                                              UndefinedBehaviorSanitizer, and the threaded ones
#                                              under ThreadSanitizer
#   ZIZIVEDI_SANITIZE=address ./scripts/test.sh  everything built and run with address+undefined
#   ZIZIVEDI_SANITIZE=thread ./scripts/test.sh   everything built and run with ThreadSanitizer
#   ZIZIVEDI_ASAN=0 ./scripts/test.sh            skip the address+undefined pass
#   ZIZIVEDI_TSAN=0 ./scripts/test.sh            skip the ThreadSanitizer pass
#   ZIZIVEDI_FUZZ_SECONDS=0 ./scripts/test.sh    skip the fuzzers (default: 45 s of the curve-file one,
#                                                then ZIZIVEDI_AUDIO_FUZZ_SECONDS, 30 s, of the audio-file one,
#                                                and shorter runs of the session-state and version-feed ones)
set -euo pipefail
source "$(dirname "$0")/common.sh"

zz_require_packages "${ZZ_BUILD_PACKAGES[@]}" "${ZZ_TEST_PACKAGES[@]}"

sanitize=${ZIZIVEDI_SANITIZE:-}
build="$zz_root/build${sanitize:+-$sanitize}"

# AddressSanitizer with leak checks (the fast unwinder: full stacks on every allocation make a
# test that starts fontconfig take minutes); UndefinedBehaviorSanitizer stops at its first report.
asan_env=(
    "ASAN_OPTIONS=detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    "LSAN_OPTIONS=suppressions=$zz_root/tests/support/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
)
[ "$sanitize" = address ] && export "${asan_env[@]}"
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

# The built app's capture self-tests (--capture-test at 44.1 and 48 kHz, --capture-trim-test,
# --capture-robust-test quit and the failure paths), each against a PulseAudio server of its own
# and again against a PipeWire session of its own (pipewire, wireplumber, pipewire-pulse), with the
# helper player beside the app: about four minutes. The 20-minute soak is opt-in:
#   ZIZIVEDI_RUN_LONG_SOAK=1 xvfb-run -a build/tests/zizivedi_tests --gtest_filter='AppSelfTestLong.*'
zz_say "Running the app's capture self-tests"
(cd "$build" && ZIZIVEDI_RUN_APP_SELFTESTS=1 with_display tests/zizivedi_tests --gtest_filter='*/AppSelfTestRun.*')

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

# The readers of outside input (curve files, audio files, session states, the version feed) under libFuzzer for a
# bounded time, in a small clang tree of their own (only each reader's sources and the JUCE modules
# it needs): no crash, no hang, no allocation out of proportion to the input. Seed corpora are
# copied so a run never grows the committed ones.
fuzz_seconds=${ZIZIVEDI_FUZZ_SECONDS:-45}
if [ -z "$sanitize" ] && [ "$fuzz_seconds" != 0 ]; then
    zz_require_packages clang-14 libclang-rt-14-dev
    fuzz="$zz_root/build-fuzz"
    zz_say "Building the fuzzers with clang in $fuzz"
    zz_configure "$fuzz" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DZIZIVEDI_FUZZ=ON -DZIZIVEDI_BUILD_TESTS=ON -DZIZIVEDI_BUILD_PROGRAMS=OFF
    cmake --build "$fuzz" -j "$jobs" --target zizivedi_curvefile_fuzz zizivedi_audiofile_fuzz zizivedi_sessionstate_fuzz \
        zizivedi_versionfeed_fuzz
    # run_fuzzer NAME WHAT SECONDS CORPUS MAX_LEN MALLOC_LIMIT_MB [libFuzzer options...]
    run_fuzzer() {
        local name=$1 what=$2 seconds=$3 seeds=$4 max_len=$5 malloc_mb=$6
        shift 6
        local corpus artifacts
        corpus=$(mktemp -d)
        artifacts=$(mktemp -d)
        cp "$zz_root/tests/fuzz/$seeds"/* "$corpus"/
        zz_say "Fuzzing the $what for $seconds s"
        if ! "$fuzz/tests/fuzz/zizivedi_${name}_fuzz" -max_total_time="$seconds" -max_len="$max_len" \
                -rss_limit_mb=1024 -malloc_limit_mb="$malloc_mb" -timeout=10 -print_final_stats=1 \
                -artifact_prefix="$artifacts/" "$@" "$corpus" > "$artifacts/fuzz.log" 2>&1; then
            tail -n 60 "$artifacts/fuzz.log" >&2
            echo "The $what fuzzer failed; its input and log are kept in $artifacts" >&2
            rm -rf "$corpus"
            exit 1
        fi
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$artifacts/fuzz.log" || true
        rm -rf "$corpus" "$artifacts"
    }

    run_fuzzer curvefile "curve-file reader" "$fuzz_seconds" corpus 20000 32 \
        -dict="$zz_root/tests/fuzz/curvefile.dict"
    # The audio-file reader (JUCE's readers, libmpg123, FFmpeg, TagLib), for a shorter time.
    run_fuzzer audiofile "audio-file reader" "${ZIZIVEDI_AUDIO_FUZZ_SECONDS:-30}" audiofile-corpus 16384 64
    # The session-state reader: a state read must write and read back unchanged.
    run_fuzzer sessionstate "session-state reader" "${ZIZIVEDI_SESSION_FUZZ_SECONDS:-30}" session-corpus 16384 32 \
        -dict="$zz_root/tests/fuzz/sessionstate.dict"
    # The version feed's reader: a body to the update decision, with a body just past its 64 KiB cap.
    run_fuzzer versionfeed "version-feed reader" "${ZIZIVEDI_FEED_FUZZ_SECONDS:-20}" feed-corpus 66000 32 \
        -dict="$zz_root/tests/fuzz/versionfeed.dict"
fi

# Every test again with AddressSanitizer (leaks checked) and UndefinedBehaviorSanitizer, in a build of
# the tests and the programs of its own. Tests that cannot hold there (counters of malloc, the
# bundle in a plain host) skip themselves with their reason.
if [ -z "$sanitize" ] && [ "${ZIZIVEDI_ASAN:-1}" != 0 ]; then
    asan="$zz_root/build-address"
    zz_say "Building the tests and programs with AddressSanitizer and UndefinedBehaviorSanitizer in $asan"
    zz_configure "$asan" -DZIZIVEDI_SANITIZE=address -DZIZIVEDI_BUILD_TESTS=ON -DZIZIVEDI_BUILD_PROGRAMS=ON
    cmake --build "$asan" -j "$jobs" --target zizivedi_tests
    zz_say "Running the tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    (cd "$asan" && export "${asan_env[@]}" && with_display ctest --output-on-failure -j "$jobs" --timeout 900)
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
