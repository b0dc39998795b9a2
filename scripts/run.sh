#!/usr/bin/env bash
# Builds the VST3 plug-in and the app, installs the plug-in into ~/.vst3 and starts the app.
set -euo pipefail
source "$(dirname "$0")/common.sh"

zz_require_packages "${ZZ_BUILD_PACKAGES[@]}"

build="$zz_root/build"
zz_say "Building in $build"
zz_configure "$build" -DZIZIVEDI_BUILD_TESTS=OFF
cmake --build "$build" -j "$(zz_jobs)" --target Zizivedi_VST3 ZizivediApp

bundle="$build/Zizivedi_artefacts/Release/VST3/Zizivedi.vst3"
app="$build/ZizivediApp_artefacts/Release/Zizivedi App"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Zizivedi.vst3"
cp -R "$bundle" "$HOME/.vst3/"
zz_say "Installed the plug-in: $HOME/.vst3/Zizivedi.vst3"

if [ -z "${DISPLAY:-}" ]; then
    zz_say "No display (DISPLAY is not set): the app was built but not started."
    echo "    Start it from a desktop session with: \"$app\""
    exit 0
fi

zz_say "Starting Zizivedi App"
exec "$app" "$@"
