#!/usr/bin/env bash
# Builds the VST3 plug-in and the app, installs them for this user (the plug-in into ~/.vst3, the
# app with its desktop entry and icons under ~/.local) and starts the app.
set -euo pipefail
source "$(dirname "$0")/common.sh"

zz_require_packages "${ZZ_BUILD_PACKAGES[@]}"

build="$zz_root/build"
zz_say "Building in $build"
zz_configure "$build" -DZIZIVEDI_BUILD_TESTS=OFF
cmake --build "$build" -j "$(zz_jobs)" --target Zizivedi_VST3 ZizivediApp zizivedi_icon_theme

bundle="$build/Zizivedi_artefacts/Release/VST3/Zizivedi.vst3"
app="$HOME/.local/bin/Zizivedi App"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Zizivedi.vst3"
cp -R "$bundle" "$HOME/.vst3/"
zz_say "Installed the plug-in: $HOME/.vst3/Zizivedi.vst3"

# The app, its helper player, desktop entry, icons and metainfo, so the desktop's launcher finds it.
cmake --install "$build" --prefix "$HOME/.local" --component Application >/dev/null
command -v update-desktop-database >/dev/null && update-desktop-database -q "$HOME/.local/share/applications" || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t -f "$HOME/.local/share/icons/hicolor" || true
zz_say "Installed the app: $HOME/.local/bin/Zizivedi App, with its entry in the desktop's launcher"

if [ -z "${DISPLAY:-}" ]; then
    zz_say "No display (DISPLAY is not set): the app was built but not started."
    echo "    Start it from a desktop session with: \"$app\""
    exit 0
fi

zz_say "Starting Zizivedi App"
exec "$app" "$@"
