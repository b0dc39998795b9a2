#!/usr/bin/env bash
# Idle cost of the app and of the plug-in's editor: runs the real programs on a private Xvfb with
# private HOME and XDG folders and reads the CPU time and the context switches of all their
# threads from /proc for a while in each state. A measurement, not a test: it prints figures.
#
#   bench/idle-probe.sh [BUILD_DIR] [--seconds S] [--wm] [--strace] [--hover] [--only STATE]
#
# States: library-empty, library-12, library-12-hidden (minimised with a window manager,
# unmapped without one), capture-idle, capture-hidden, editor-idle. With --wm the app states run
# under twm as well as bare. With --strace each state is also traced (strace -f -c) for its
# system calls; the figures of that second run are not the probe's, tracing slows the process.
# The pointer rests outside the window, as when the user works in another program; with --hover
# it rests over the window's middle. Prints one line per state, then the threads that woke most.
set -u

build=build
seconds=10
with_wm=0
with_strace=0
hover=0
only=""

while [ $# -gt 0 ]; do
    case $1 in
        --seconds) seconds=$2; shift ;;
        --wm) with_wm=1 ;;
        --strace) with_strace=1 ;;
        --hover) hover=1 ;;
        --only) only=$2; shift ;;
        *) build=$1 ;;
    esac
    shift
done

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$build" && pwd)
app=$(find "$build" -path '*ZizivediApp_artefacts*' -type f -name 'Zizivedi App' -perm -u+x | head -1)
host=$(find "$build" -type f -name 'zizivedi_vst3host' -perm -u+x | head -1)
peer=$(find "$build" -type f -name 'zizivedi-library-peer' -perm -u+x | head -1)
bundle=$(find "$build" -type d -name 'Zizivedi.vst3' | head -1)

for tool in Xvfb xdotool bc; do
    command -v $tool >/dev/null || { echo "idle-probe: $tool is missing" >&2; exit 1; }
done
[ -n "$app" ] || { echo "idle-probe: no app under $build" >&2; exit 1; }

work=$(mktemp -d /tmp/zizivedi-idle.XXXXXX)
pids_to_stop=()
cleanup() {
    for p in "${pids_to_stop[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
hz=$(getconf CLK_TCK)

# A private home with the tours seen and the update check done, so nothing opens on its own.
make_home() {
    local home=$1 refs=$2
    mkdir -p "$home/.config/Vantrell/Zizivedi" "$home/run" "$home/Music/Zizivedi"
    chmod 700 "$home/run"
    echo 1 > "$home/.config/Vantrell/Zizivedi/.tour-app"
    echo 1 > "$home/.config/Vantrell/Zizivedi/.tour-plugin"
    date +%s000 > "$home/.config/Vantrell/Zizivedi/.update-check"
    local i
    for ((i = 1; i <= refs; ++i)); do
        local folder=$home/Music/Zizivedi
        [ $i -gt 8 ] && folder=$folder/Masters
        "$peer" curve-write "$folder/ref-$i.zarudor" "ref-$i" "Reference $i" || exit 1
    done
}

start_x() {
    local fdfile=$work/display.$$
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    xpid=$!
    pids_to_stop+=($xpid)
    local n
    for n in $(seq 50); do [ -s "$fdfile" ] && break; sleep 0.1; done
    display=:$(head -1 "$fdfile")
}

stop_pid() { kill "$1" 2>/dev/null; wait "$1" 2>/dev/null; }

# Sums of utime+stime (ticks) over the process and context switches over its live threads. A
# voluntary switch is a wake-up (the thread slept and was woken); involuntary ones are the
# scheduler's preemptions, which follow the machine's load more than the program.
cpu_ticks() { sed 's/.*) //' /proc/$1/stat | awk '{print $12 + $13}'; } # after the comm, which may hold spaces
switches() { cat /proc/$1/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {s += $2} END {print s + 0}'; }
preemptions() { cat /proc/$1/task/*/status 2>/dev/null | awk '/^nonvoluntary_ctxt_switches/ {s += $2} END {print s + 0}'; }
per_thread() {
    local t
    for t in /proc/$1/task/*; do
        printf '%s\t%s\t%s\t%s\n' "${t##*/}" "$(cat $t/comm 2>/dev/null)" \
            "$(awk '/^voluntary_ctxt_switches/ {s += $2} END {print s + 0}' $t/status 2>/dev/null)" \
            "$(sed 's/.*) //' $t/stat 2>/dev/null | awk '{print $12 + $13}')"
    done
}

# measure LABEL PID: prints CPU % of a core and switches per second over $seconds.
measure() {
    local label=$1 pid=$2
    per_thread $pid > "$work/before"
    local t0 c0 p0 t1 c1 p1
    t0=$(cpu_ticks $pid); c0=$(switches $pid); p0=$(preemptions $pid)
    sleep "$seconds"
    t1=$(cpu_ticks $pid); c1=$(switches $pid); p1=$(preemptions $pid)
    per_thread $pid > "$work/after"
    printf '%-28s cpu %5s %%   wake-ups %6s /s   preempted %5s /s   ' "$label" \
        "$(echo "scale=2; ($t1 - $t0) * 100 / $hz / $seconds" | bc)" \
        "$(echo "scale=1; ($c1 - $c0) / $seconds" | bc)" \
        "$(echo "scale=1; ($p1 - $p0) / $seconds" | bc)"
    # the busiest threads by switches per second
    join -t $'\t' <(sort "$work/before") <(sort "$work/after") \
        | awk -F '\t' -v s="$seconds" -v hz="$hz" \
            '{d = $6 - $3; c = ($7 - $4) * 100 / hz / s; if (d > 0 || c > 0) printf "%.1f\t%s\t%.2f\n", d / s, $2, c}' \
        | sort -t $'\t' -k1,1 -nr | head -8 | awk -F '\t' '{printf "%s %s/s %s%%; ", $2, $1, $3}'
    echo
}

trace() {
    local label=$1 pid=$2
    [ $with_strace -eq 1 ] || return 0
    command -v strace >/dev/null || return 0
    timeout -s INT "$seconds" strace -f -c -p "$pid" -o "$work/strace" 2>/dev/null
    echo "    strace $label:"
    head -14 "$work/strace" | sed 's/^/      /'
}

window_of() {
    local n w
    for n in $(seq 50); do
        w=$(DISPLAY=$display xdotool search --onlyvisible --pid "$1" 2>/dev/null | tail -1)
        [ -n "$w" ] && { echo "$w"; return; }
        sleep 0.1
    done
}

# Puts the pointer where the probe measures: off the window in the screen's far corner, or over
# the window's middle with --hover.
place_pointer() {
    if [ $hover -eq 1 ] && [ -n "$1" ]; then
        eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
        DISPLAY=$display xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) 2>/dev/null
    else
        DISPLAY=$display xdotool mousemove --sync 1599 999 2>/dev/null
    fi
}

want() { [ -z "$only" ] || [[ ",$only," == *",$1,"* ]]; }

run_app_states() {
    local wm=$1 suffix=$2
    start_x
    local wmpid=""
    if [ "$wm" = twm ]; then
        # twm exits when the fonts of its default set are missing: only the server's "fixed" is sure
        printf '%s "fixed"\n' TitleFont ResizeFont MenuFont IconFont IconManagerFont > "$work/twmrc"
        echo RandomPlacement >> "$work/twmrc"
        DISPLAY=$display twm -f "$work/twmrc" >/dev/null 2>&1 &
        wmpid=$!
        pids_to_stop+=($wmpid)
        sleep 0.5
        kill -0 $wmpid 2>/dev/null || { echo "idle-probe: twm did not start" >&2; return; }
    fi

    local refs state
    for refs in 0 12; do
        local home=$work/home-$refs$suffix
        make_home "$home" $refs
        local pulse=""
        if [ $refs -eq 12 ] && command -v pulseaudio >/dev/null; then
            # a private sound server with a null sink, so the capture view lists what plays
            HOME=$home XDG_RUNTIME_DIR=$home/run pulseaudio -D --exit-idle-time=-1 --system=false -n \
                --load="module-null-sink rate=48000 format=float32le channels=2" \
                --load=module-native-protocol-unix >/dev/null 2>&1
            pulse=yes
        fi
        HOME=$home XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
            XDG_DATA_HOME=$home/.local/share XDG_MUSIC_DIR=$home/Music DISPLAY=$display \
            "$app" >"$work/app.log" 2>&1 &
        local pid=$!
        pids_to_stop+=($pid)
        sleep 4
        local win
        win=$(window_of $pid)
        place_pointer "$win"
        sleep 0.5

        if [ $refs -eq 0 ]; then
            want library-empty && { measure "library-empty$suffix" $pid; trace library-empty $pid; }
        else
            want library-12 && { measure "library-12$suffix" $pid; trace library-12 $pid; }
            if want library-12-hidden && [ -n "$win" ]; then
                hide_window "$win" "$wm"
                sleep 1
                measure "library-12-hidden$suffix" $pid; trace library-12-hidden $pid
                show_window "$win" "$wm"
                sleep 1
            fi
            if want capture-idle || want capture-hidden; then
                if [ -n "$win" ]; then
                    DISPLAY=$display xdotool windowfocus --sync "$win" key ctrl+2 2>/dev/null
                    sleep 2
                    want capture-idle && { measure "capture-idle$suffix" $pid; trace capture-idle $pid; }
                    if want capture-hidden; then
                        hide_window "$win" "$wm"
                        sleep 1
                        measure "capture-hidden$suffix" $pid; trace capture-hidden $pid
                        show_window "$win" "$wm"
                    fi
                fi
            fi
        fi
        stop_pid $pid
        [ -n "$pulse" ] && HOME=$home XDG_RUNTIME_DIR=$home/run pulseaudio --kill >/dev/null 2>&1
    done

    [ -n "$wmpid" ] && stop_pid $wmpid
    stop_pid $xpid
}

hide_window() {
    if [ "$2" = twm ]; then
        DISPLAY=$display xdotool windowminimize --sync "$1" 2>/dev/null
    else
        DISPLAY=$display xdotool windowunmap --sync "$1" 2>/dev/null
    fi
}

show_window() { DISPLAY=$display xdotool windowmap --sync "$1" 2>/dev/null; }

run_editor_state() {
    [ -n "$host" ] && [ -n "$bundle" ] || { echo "editor-idle: no host or bundle under $build"; return; }
    start_x
    local home=$work/home-editor
    make_home "$home" 12
    HOME=$home XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
        XDG_DATA_HOME=$home/.local/share DISPLAY=$display \
        "$host" "$bundle" --editor-idle $((seconds * 2 + 8)) >"$work/host.log" 2>&1 &
    local pid=$!
    pids_to_stop+=($pid)
    sleep 4
    place_pointer "$(window_of $pid)"
    sleep 1
    measure "editor-idle" $pid
    trace editor-idle $pid
    stop_pid $pid
    stop_pid $xpid
}

echo "idle probe: $seconds s per state, $(nproc) cores, load $(cut -d ' ' -f 1-3 /proc/loadavg)"
if want library-empty || want library-12 || want library-12-hidden || want capture-idle || want capture-hidden; then
    run_app_states none ""
    if [ $with_wm -eq 1 ]; then
        if command -v twm >/dev/null; then run_app_states twm " (twm)"; else echo "(no twm: the window-manager states are skipped)"; fi
    fi
fi
want editor-idle && run_editor_state
exit 0
