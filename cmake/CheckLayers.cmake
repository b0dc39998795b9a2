# Fails when a source includes what its layer may not use. Run as
#   cmake -DROOT=<source folder> -P CheckLayers.cmake
#
# analysis/  the engine: juce_core, juce_audio_basics and juce_dsp, nothing of the project above it
# library/   adds files, events, JSON and audio formats; no interface, graphics or plug-in module
# listen/    the reference player and its audio path: no interface or plug-in module, no ui/, plugin/ or app/
# ui/        no program code
# plugin/    the interface only in the editor
# POSIX and GLib headers only in library/platform/, the Linux layer.
# app/capture/ the capture engine: juce_core, juce_events, the audio basics and formats; nothing
#              of the app outside it, of ui/ or of plugin/; the sound server, /proc and pidfd
#              only through app/capture/linux/.

set (engine_modules "juce_core|juce_audio_basics|juce_dsp")
set (interface_modules "juce_graphics|juce_gui_basics|juce_gui_extra|juce_opengl|juce_audio_processors|juce_audio_plugin_client|juce_audio_utils|juce_audio_devices")
set (capture_modules "juce_core|juce_events|juce_audio_basics|juce_audio_formats")
set (system_headers "unistd\\.h|fcntl\\.h|dirent\\.h|dlfcn\\.h|pthread\\.h|poll\\.h|pwd\\.h|sys/[a-z_]+\\.h|gio/[a-z_]+\\.h|glib\\.h|glib/[a-z_-]+\\.h")

set (faults)

# check (glob, forbidden include regex, reason)
function (check folder regex reason)
    file (GLOB_RECURSE files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach (file IN LISTS files)
        if (file MATCHES "/library/platform/" AND reason MATCHES "POSIX")
            continue()
        endif()
        if (file MATCHES "/app/capture/linux/" AND reason MATCHES "app/capture/linux")
            continue()
        endif()
        if (file MATCHES "/plugin/ZizivediEditor\\.(h|cpp)$" AND reason MATCHES "only the editor")
            continue()
        endif()
        file (STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
        foreach (line IN LISTS lines)
            if (line MATCHES "${regex}")
                file (RELATIVE_PATH name "${ROOT}" "${file}")
                string (STRIP "${line}" line)
                list (APPEND faults "${name}: ${line} (${reason})")
            endif()
        endforeach()
    endforeach()
    set (faults ${faults} PARENT_SCOPE)
endfunction()

# check_except (folder, forbidden include regex, allowed include regex, reason): the includes that
# match the first and not the second.
function (check_except folder regex allowed reason)
    set (earlier ${faults})
    set (faults)
    check (${folder} "${regex}" "${reason}")
    list (FILTER faults EXCLUDE REGEX "${allowed}")
    set (faults ${earlier} ${faults} PARENT_SCOPE)
endfunction()

check (analysis "<juce_(.*)/" "analysis uses only ${engine_modules}")
list (FILTER faults EXCLUDE REGEX "<(${engine_modules})/")
check (analysis "\"(library|ui|plugin|app)/" "the engine includes nothing above it")
check (library "<(${interface_modules})/" "the library includes no interface or plug-in module")
check (library "\"(ui|plugin|app)/" "the library includes nothing above it")
check (analysis "\"listen/" "the engine includes nothing above it")
check (library "\"listen/" "the library includes nothing above it")
check (listen "<(${interface_modules})/" "the listen layer includes no interface or plug-in module")
check (listen "\"(ui|plugin|app)/" "the listen layer includes nothing above it")
check (ui "\"(plugin|app)/" "the interface includes no program code")
check (plugin "\"(ui|app)/" "in plugin/ only the editor includes the interface")
check (analysis "<(${system_headers})>" "POSIX and GLib headers belong in library/platform")
check (library "<(${system_headers})>" "POSIX and GLib headers belong in library/platform")
check_except (app/capture "<juce_(.*)/" "<(${capture_modules})/" "the capture engine uses only ${capture_modules}")
check_except (app/capture "\"app/" "\"app/capture/" "the capture engine includes nothing of the app outside it")
check (app/capture "\"(ui|plugin)/" "the capture engine includes no interface or plug-in code")
check (app/capture "<(${system_headers}|pulse/[a-z_-]+\\.h|sched\\.h|spawn\\.h)>" "platform calls belong in app/capture/linux")

if (faults)
    list (JOIN faults "\n  " text)
    message (FATAL_ERROR "Layer rules broken:\n  ${text}")
endif()
message (STATUS "Layer rules hold")
