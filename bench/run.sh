#!/bin/sh
# Benchmarks, each measured against its peers in the same run on the same clip.
#   bench/run.sh            (make bench)
#   bench/run.sh --picture-only | --presenter-only | --camera-only | --only=NAME
# QUILTOR_BENCH_RUNS sets how many times each contender runs (median taken; default 3).
set -eu
cd "$(dirname "$0")/.."

BIN=build/bin
CLIP=build/sample/sample.mp4
RUNS=${QUILTOR_BENCH_RUNS:-3}
CORES=$(nproc)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quiltor-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM

sh scripts/make-sample.sh "$CLIP"
MODE=${1:-all}

now() { date +%s.%N; }

# median_of "t1 t2 t3 ..."
median_of() {
    printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# time_runs NAME COMMAND...: runs COMMAND $RUNS times, prints and returns the median seconds.
time_runs() {
    name=$1
    shift
    times=""
    i=0
    while [ "$i" -lt "$RUNS" ]; do
        start=$(now)
        "$@" >/dev/null 2>&1
        end=$(now)
        times="$times $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')"
        i=$((i + 1))
    done
    median=$(median_of "$times")
    printf '  %-52s median %7.3f s   (runs:%s)\n' "$name" "$median" "$times" >>"$WORK/report"
    echo "$median"
}

# best_runs NAME COMMAND...: like time_runs, but returns the fastest run: the machine's
# limit is what it can do at its best.
best_runs() {
    median=$(time_runs "$@")
    tail -n 1 "$WORK/report" | sed 's/.*(runs:\(.*\))/\1/' | tr ' ' '\n' | grep . | sort -g | head -n 1
}

# make_clip PATH SIZE RATE: a one-minute H.264 test clip, made once.
make_clip() {
    [ -s "$1" ] && return 0
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=$2:rate=$3:duration=60" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p "$1.part.mp4" </dev/null
    mv "$1.part.mp4" "$1"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# ---------------------------------------------------------------------------
# Table picture: GridSnapper 10 x 10 at 1920 wide against two ffmpeg peers.

picture_bench() {
echo "Table picture, 10x10 at 1920 wide, of $CLIP ($CORES cores)"

FRAMES=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$CLIP")
FPS=25
COLS=10
ROWS=10
CELL_W=192   # 1920 / 10; the height follows the 16:9 clip
CELL_H=108

# The frames GridSnapper shows, by its own rule (the whole clip).
CELLS=$(awk -v n="$FRAMES" -v cols=$COLS -v rows=$ROWS 'BEGIN {
    c = cols * rows; last = n - 1; span = last; span = span - int(span / c);
    start = int(int(span / c) / 2);
    for (k = 0; k < c; k++) print start + int(int(span * k / cols) / rows) }')

snapper() { "$BIN/GridSnapper" cols=$COLS rows=$ROWS width=1920 "$CLIP" "$1"; }

# Peer 1: one accurate seek per cell, as many ffmpeg processes at a time as cores, then a tile step.
seek_peer() {
    rm -f "$WORK"/cell_*.png
    echo "$CELLS" | awk -v fps=$FPS -v clip="$CLIP" -v work="$WORK" -v size="$CELL_W:$CELL_H" \
        '{ printf "%s\n%.6f\n%s\n%s/cell_%03d.png\n", size, $1 / fps, clip, work, NR - 1 }' |
        tr '\n' '\0' |
        xargs -0 -P "$CORES" -n 4 sh -c 'ffmpeg -v error -y -ss "$1" -i "$2" -frames:v 1 -vf "scale=$0" "$3"'
    ffmpeg -v error -y -start_number 0 -i "$WORK/cell_%03d.png" -vf "tile=${COLS}x${ROWS}" -frames:v 1 "$WORK/peer_seek.png"
}

# Peer 2: one decoding pass that selects the 100 frames, then tiles them.
select_peer() {
    expr=$(echo "$CELLS" | awk '{ printf "%seq(n\\,%s)", (NR > 1 ? "+" : ""), $1 }')
    ffmpeg -v error -y -i "$CLIP" -vf "select='$expr',scale=$CELL_W:$CELL_H,tile=${COLS}x${ROWS}" \
        -frames:v 1 -fps_mode passthrough "$WORK/peer_select.png"
}

t_snap=$(time_runs "GridSnapper" snapper "$WORK/snap.png")
t_seek=$(time_runs "ffmpeg, one accurate seek per cell ($CORES at a time)" seek_peer)
t_select=$(time_runs "ffmpeg, one pass with select and tile" select_peer)

# The parallel picture must equal the one composed cell after cell.
QUILTOR_SNAPPER_DECODERS=1 "$BIN/GridSnapper" cols=$COLS rows=$ROWS width=1920 "$CLIP" "$WORK/one_by_one.png" >/dev/null
if cmp -s "$WORK/snap.png" "$WORK/one_by_one.png"; then same="identical"; else same="DIFFERENT"; fi

cat "$WORK/report"
: >"$WORK/report"
faster=$(awk -v a="$t_seek" -v b="$t_select" 'BEGIN { print (a < b ? a : b) }')
echo "  GridSnapper / ffmpeg seeks:   $(ratio "$t_snap" "$t_seek")"
echo "  GridSnapper / ffmpeg select:  $(ratio "$t_snap" "$t_select")"
echo "  GridSnapper / faster peer:    $(ratio "$t_snap" "$faster")   (goal: at most 0.67 on 8 cores, at most 1 on 2)"
echo "  picture against one decoder composing cell after cell: $same"
[ "$same" = identical ]
}

pump_bench() {
    echo
    echo "PixelPump through the player link (answer polled every 10 ms)"
    clip1080=build/sample/bench-1080p.mp4
    make_clip "$clip1080" 1920x1080 30
    build/bench/pixelpump_bench "$clip1080" 600
    build/bench/pixelpump_bench "$CLIP" 300
}

player_bench() {
    echo
    echo "Source player, offscreen, with PixelPump on a 1920x1080 25 fps H.264 clip (the wall clock stands in for the sound's)"
    clip1080_25=build/sample/bench-1080p-25.mp4
    make_clip "$clip1080_25" 1920x1080 25
    build/bench/player_bench "$clip1080_25" 30 </dev/null
}

# ---------------------------------------------------------------------------
# Presenter: the mailbox's round trip and what it costs a playing table.

presenter_bench() {
echo
echo "Presenter mailbox and GridPresenter on a 4x4 table of 1280x720 from $CLIP ($CORES cores)"
pbench=build/bin/PresenterBench
seconds=${QUILTOR_BENCH_SECONDS:-4}
# Its own namespace folder, so a running presenter of the user is never met.
ipc="$WORK/ipc"
mkdir -m 700 "$ipc"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi

QUILTOR_IPC_DIR="$ipc" "$BIN/GridPresenter" >"$WORK/presenter.out" 2>&1 &
presenter=$!
i=0
while [ ! -e "$ipc/GRID_PRESENTER_RESULT" ] && [ "$i" -lt 100 ]; do sleep 0.1; i=$((i + 1)); done

set -- $(QUILTOR_IPC_DIR="$ipc" "$pbench" roundtrip 100)
echo "  acknowledged command, protocol send:  median $1 ms, worst $2 ms of 100   (the protocol itself waits 100 ms first)"
echo "  acknowledgement seen, 1 ms checks:    median $3 ms, worst $4 ms of 100   (the presenter sleeps 50 ms between polls)"

# The presenter and the bare table loop take turns, so both meet the same machine.
loops=""
steps=""
i=0
while [ "$i" -lt "$RUNS" ]; do
    loops="$loops $("$pbench" tableloop "$CLIP" "$seconds")"
    steps="$steps $(QUILTOR_IPC_DIR="$ipc" "$pbench" steprate "$CLIP" "$seconds")"
    i=$((i + 1))
done
loop_rate=$(median_of "$loops")
presenter_rate=$(median_of "$steps")
echo "  GridPresenter under play, PAUSE 0:     median $presenter_rate steps/s   (runs:$steps; window shown, 1 ms event wait)"
echo "  table loop alone, same cells:          median $loop_rate steps/s   (runs:$loops; no mailbox, no window)"
echo "  GridPresenter / table loop:            $(ratio "$presenter_rate" "$loop_rate")"

# GridPresenter against the table loop of GridPlayer and GridRenderer (the shared
# stepper), taking turns on the same tables of the same clip.
for table in "4 4 1280 720" "15 15 1920 1080"; do
    set -- $table
    stepper=""
    shown=""
    i=0
    while [ "$i" -lt "$RUNS" ]; do
        line=$("$BIN/TableStepBench" "$1" "$2" "$3" "$4" "$CLIP")
        stepper="$stepper $(echo "$line" | sed 's/.*steps_per_second \([0-9.]*\).*/\1/')"
        shown="$shown $(QUILTOR_IPC_DIR="$ipc" "$pbench" steprate "$CLIP" "$seconds" "$1" "$2" "$3" "$4")"
        i=$((i + 1))
    done
    stepper_rate=$(median_of "$stepper")
    shown_rate=$(median_of "$shown")
    echo "  ${1}x${2} at ${3}x${4}: GridPresenter $shown_rate steps/s (runs:$shown), GridRenderer table loop" \
        "$stepper_rate steps/s (runs:$stepper): $(ratio "$shown_rate" "$stepper_rate")   (goal: at least 0.90)"
done
QUILTOR_IPC_DIR="$ipc" "$pbench" send exit
i=0
while kill -0 "$presenter" 2>/dev/null && [ "$i" -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
kill "$presenter" 2>/dev/null || true
wait "$presenter" 2>/dev/null || true

mailbox_us=$(QUILTOR_IPC_DIR="$ipc" "$pbench" mailbox 100000)
share=$(awk -v us="$mailbox_us" -v rate="$loop_rate" 'BEGIN { printf "%.4f", us / (1e6 / rate) * 100 }')
echo "  mailbox per step (poll + position):    $mailbox_us us = $share % of a table-loop step   (goal: under 5 %)"
awk -v s="$share" 'BEGIN { exit !(s < 5) }'
}

camera_bench() {
    echo
    echo "Camera slots and CamWall (peers: the same copies in private memory)"
    clip720=build/sample/bench-720p.mp4
    make_clip "$clip720" 1280x720 25
    # A private namespace folder, so running cameras of the user are not disturbed; in
    # memory (/dev/shm) like the programs' own default, else in the work folder.
    ipc=$(mktemp -d /dev/shm/quiltor-bench-ipc.XXXXXX 2>/dev/null || { mkdir -m 700 "$WORK/ipc" && echo "$WORK/ipc"; })
    echo "  namespace folder: $ipc"
    QUILTOR_IPC_DIR="$ipc" build/bench/camera_bench slot </dev/null || status=$?
    QUILTOR_IPC_DIR="$ipc" build/bench/camera_bench wall "$clip720" </dev/null || status=$?
    rm -rf "$ipc"
    return ${status:-0}
}

# ---------------------------------------------------------------------------
# Table video: GridRenderer 4 x 4 at 1280x720 (2-pixel borders, XVID) against ffmpeg
# cutting the same 16 consecutive stretches and joining them with xstack.

# layout_axis SIZE COUNT BORDER: "offset length" of every cell along one axis, as the
# compositor lays them out.
layout_axis() {
    awk -v size="$1" -v n="$2" -v b="$3" 'BEGIN {
        c = (size - b * (n + 1)) / n; x = b; w = int(c); print x, w;
        for (k = 1; k < n; k++) { x = x + w + b; w = int((k + 1) * c + (k + 1) * b - x); print x, w } }'
}

renderer_bench() {
echo "Table video, 4x4 at 1280x720, 2-pixel borders, XVID, of $CLIP"
FRAMES=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$CLIP")
FPS=25
STEPS=$(( (FRAMES - 1) / 16 ))   # L: the last frame is frame count - 1

renderer() { "$BIN/GridRenderer" cols=4 rows=4 width=1280 height=720 border=2 border_color=ffffff \
    FOURCC=XVID "$CLIP" "$WORK/renderer.avi"; }

# The same table by ffmpeg: cell i plays frames i x L ... i x L + L - 1, scaled to its
# rectangle with the same fast bilinear scaling GridRenderer uses, placed by xstack on
# white, encoded with mpeg4 tagged XVID.
xstack_peer() {
    cols=$(layout_axis 1280 4 2)
    rows=$(layout_axis 720 4 2)
    inputs=""
    filters=""
    layout=""
    xs_i=0
    for r in 0 1 2 3; do
        y=$(echo "$rows" | sed -n "$((r + 1))p")
        for c in 0 1 2 3; do
            x=$(echo "$cols" | sed -n "$((c + 1))p")
            xs_start=$(awk -v f=$((xs_i * STEPS)) -v fps=$FPS 'BEGIN { printf "%.4f", f / fps }')
            inputs="$inputs -ss $xs_start -t $(awk -v n=$STEPS -v fps=$FPS 'BEGIN { printf "%.4f", n / fps }') -i $CLIP"
            filters="$filters[$xs_i:v]scale=${x#* }:${y#* }:flags=fast_bilinear,setpts=PTS-STARTPTS[c$xs_i];"
            layout="$layout${layout:+|}${x% *}_${y% *}"
            xs_i=$((xs_i + 1))
        done
    done
    streams=$(n=0; while [ $n -lt 16 ]; do printf '[c%d]' $n; n=$((n + 1)); done)
    # shellcheck disable=SC2086
    ffmpeg -v error -y $inputs -filter_complex \
        "${filters}${streams}xstack=inputs=16:layout=$layout:fill=white,pad=1280:720:0:0:white" \
        -frames:v "$STEPS" -c:v mpeg4 -vtag XVID -f avi "$WORK/peer.avi"
}

t_renderer=$(time_runs "GridRenderer" renderer)
t_xstack=$(time_runs "ffmpeg, 16 cut inputs, xstack, mpeg4 (XVID)" xstack_peer)
cat "$WORK/report"
: >"$WORK/report"
written=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$WORK/renderer.avi")
peer_written=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$WORK/peer.avi")
rate_renderer=$(awk -v n="$written" -v t="$t_renderer" 'BEGIN { printf "%.1f", n / t }')
rate_xstack=$(awk -v n="$peer_written" -v t="$t_xstack" 'BEGIN { printf "%.1f", n / t }')
echo "  GridRenderer: $written frames, $rate_renderer frames/s;  ffmpeg: $peer_written frames, $rate_xstack frames/s"
echo "  GridRenderer rate / ffmpeg rate:  $(ratio "$rate_renderer" "$rate_xstack")   (goal: at least 2)"
}

# ---------------------------------------------------------------------------
# The table loop without a display, against the machine's own decode limit.

# The best decode rate of the clip in frames per second: one multi-threaded ffmpeg, or
# one single-threaded ffmpeg per core, each decoding the whole clip. Shares of the clip
# would each start with a seek, and the frames decoded between a share's keyframe and
# its start are work the count would leave out (a GOP of 250 put the limit at half).
decode_limit() {
    one() { ffmpeg -v error -i "$CLIP" -f null -; }
    t_one=$(best_runs "ffmpeg decoding the clip, multi-threaded" one)
    t_shares=$(best_runs "ffmpeg decoding the clip in full once per core, single-threaded" whole_per_core)
    one_fps=$(awk -v n="$FRAMES" -v t="$t_one" 'BEGIN { printf "%.1f", n / t }')
    shares_fps=$(awk -v n="$FRAMES" -v c="$CORES" -v t="$t_shares" 'BEGIN { printf "%.1f", n * c / t }')
    # ffmpeg's own work around its decoder (its filters and muxer, a frame copy) costs
    # a 1080p frame a fifth more on a full machine: the decoders alone are the limit.
    alone_fps=$(alone_limit)
    echo "  FFmpeg's decoders alone, one per core, each decoding the whole clip: $alone_fps frames/s" >>"$WORK/report"
    LIMIT_FPS=$(awk -v a="$one_fps" -v b="$shares_fps" -v c="$alone_fps" 'BEGIN { m = a > b ? a : b; print (m > c ? m : c) }')
}

# alone_limit: the best of RUNS runs of one single-threaded libavcodec decoder per core,
# each decoding all of CLIP, in frames per second.
alone_limit() {
    al_best=0
    al_i=0
    while [ "$al_i" -lt "$RUNS" ]; do
        al_fps=$(field "$("$BIN/DecodersAloneBench" limit "$CLIP")" frames_per_second)
        al_best=$(awk -v a="$al_fps" -v b="$al_best" 'BEGIN { print (a > b ? a : b) }')
        al_i=$((al_i + 1))
    done
    echo "$al_best"
}

# whole_per_core: CORES single-threaded ffmpeg processes, each decoding all of CLIP.
whole_per_core() {
    wc_i=0
    while [ $wc_i -lt "$CORES" ]; do
        ffmpeg -v error -threads 1 -i "$CLIP" -f null - </dev/null &
        wc_i=$((wc_i + 1))
    done
    wait
}

# step_rate COLS ROWS WIDTH HEIGHT: the best steady step rate of RUNS runs, measured
# like the limit, at its best: a loop that waits for every cell at every step loses
# most when other work on the machine takes a core away.
step_rate() {
    rates=""
    i=0
    while [ "$i" -lt "$RUNS" ]; do
        line=$("$BIN/TableStepBench" "$1" "$2" "$3" "$4" "$CLIP")
        rates="$rates $(echo "$line" | sed 's/.*steps_per_second \([0-9.]*\).*/\1/')"
        first=$(echo "$line" | sed 's/.*first_step_seconds \([0-9.]*\).*/\1/')
        i=$((i + 1))
    done
    echo "$(printf '%s\n' $rates | sort -g | tail -n 1) $first"
}

steps_bench() {
echo "Table loop without a display, of $CLIP ($CORES cores, decoder threads: one per cell when cells >= cores)"
FRAMES=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$CLIP")
FPS=25
decode_limit
cat "$WORK/report"
: >"$WORK/report"
echo "  machine decode limit (fastest run): $LIMIT_FPS frames/s"
for table in "4 4 1280 720" "15 15 1920 1080"; do
    set -- $table
    cells=$(($1 * $2))
    result=$(step_rate "$@")
    rate=${result% *}
    limit=$(awk -v l="$LIMIT_FPS" -v c=$cells 'BEGIN { printf "%.2f", l / c }')
    echo "  ${1}x${2} at ${3}x${4}: $rate steps/s, limit $limit steps/s: $(awk -v r="$rate" -v l="$limit" 'BEGIN { printf "%.0f%%", 100 * r / l }') (goal: at least 70%); first step, positioning every cell: ${result#* } s"
done
}

# ---------------------------------------------------------------------------
# Peak memory of a 15 x 15 table of a 1920x1080 H.264 recording.

memory_bench() {
# Two recordings: B-frames as x264 makes them by default (each decoder then holds about
# six pictures: references, reordering, the one being decoded) and a camera's stream
# without B-frames (about three).
echo "Peak memory of a 15x15 table of a 1920x1080 H.264 recording (one decoding thread per cell)"
for kind in bframes camera; do
    clip=build/sample/sample1080-$kind.mp4
    if [ ! -s "$clip" ]; then
        echo "  making $clip (two minutes of 1920x1080, once)"
        extra=""
        [ "$kind" = camera ] && extra="-bf 0"
        # shellcheck disable=SC2086
        ffmpeg -v error -y -f lavfi -i "testsrc=size=1920x1080:rate=25:duration=120" -c:v libx264 \
            -preset veryfast $extra -pix_fmt yuv420p "$clip.part.mp4" </dev/null
        mv "$clip.part.mp4" "$clip"
    fi
    line=$("$BIN/TableStepBench" 15 15 1920 1080 "$clip")
    peak=$(echo "$line" | sed 's/.*peak_mib \([0-9.]*\).*/\1/')
    echo "  $kind: peak resident memory $peak MiB   (goal: under 4096 MiB)"
done
}

# ---------------------------------------------------------------------------
# Opening a recording without a seek index: the FFmpeg source's pass over its packets,
# against decoding it, on one hour of 1280x720.

index_bench() {
echo "Index pass on opening an hour of 1280x720 without a seek index, against decoding it (all cores)"
clip720=build/sample/bench-720p.mp4
make_clip "$clip720" 1280x720 25
minute=build/sample/bench-720p-xvid.avi
if [ ! -s "$minute" ]; then
    ffmpeg -v error -y -i "$clip720" -c:v mpeg4 -vtag XVID -q:v 4 "$minute.part.avi" </dev/null
    mv "$minute.part.avi" "$minute"
fi
for kind in avi ts; do
    hour=build/sample/bench-hour-720p.$kind
    if [ ! -s "$hour" ]; then
        echo "  making $hour (the minute copied 60 times, once)"
        # Written to a pipe, the AVI gets no index, as a killed recorder leaves it.
        if [ "$kind" = avi ]; then from=$minute; format=avi; else from=$clip720; format=mpegts; fi
        ffmpeg -v error -stream_loop 59 -i "$from" -c copy -f "$format" - </dev/null >"$hour.part"
        mv "$hour.part" "$hour"
    fi
    # frames N counted N index_pass_seconds X decode_seconds Y percent Z
    set -- $(build/bench/SourceIndexBench "$hour" 2>/dev/null)
    echo "  $kind, $(du -m "$hour" | cut -f1) MB, $2 frames decoded, $4 counted: index pass $6 s, decoding $8 s: ${10} %   (goal: under 2 %)"
done
}

# ---------------------------------------------------------------------------
# The scenes save: cuts one after another against one ffmpeg per core.

scenes_bench() {
    echo
    echo "Scenes save, 32 scenes of 10 s from a 1280x720 H.264 recording ($CORES cores)"
    clip720=build/sample/bench-720p.mp4
    make_clip "$clip720" 1280x720 25
    build/bench/scenes_bench "$clip720" 32 10
}

# ---------------------------------------------------------------------------
# Clips that decode like recordings, each measured against its own decode limit in
# the same run: the table video against xstack, the picture against its peers and
# against decoding every frame on the way, the table loop in frames decoded per second.

# make_recording KIND: makes (once) and names a clip of build/sample/ decoding like a
# recording: x264's defaults (B-frames, GOP 250) at 1920x1080; the same at 1280x720
# with film-like noise (heavy decode); a camera's short GOP without B-frames at 1280x720.
make_recording() {
    clip=build/sample/rec-$1.mp4
    if [ ! -s "$clip" ]; then
        case "$1" in
            1080p-bframes) src="testsrc2=size=1920x1080:rate=25:duration=40"; vf=null; extra="" ;;
            720p-noise) src="testsrc2=size=1280x720:rate=25:duration=40"; vf="noise=alls=24:allf=t+u"; extra="" ;;
            720p-camera) src="testsrc2=size=1280x720:rate=25:duration=240"; vf=null; extra="-g 25 -keyint_min 25 -bf 0" ;;
        esac
        echo "  making $clip (once)" >&2
        # shellcheck disable=SC2086
        ffmpeg -v error -y -f lavfi -i "$src" -vf "$vf" -c:v libx264 -preset veryfast $extra \
            -pix_fmt yuv420p "$clip.part.mp4" </dev/null
        mv "$clip.part.mp4" "$clip"
    fi
    echo "$clip"
}

# make_long_recording KIND: the recording of make_recording looped (stream copy, made
# once in seconds), long enough for a table loop of 15x15 to run its steady state for
# more than 10 s after its first step on a quiet machine: it decodes like the clip.
make_long_recording() {
    short=$(make_recording "$1")
    case "$1" in
        1080p-bframes) loops=24 ;;  # 24,000 frames
        720p-noise) loops=12 ;;     # 12,000
        720p-camera) loops=8 ;;     # 48,000
    esac
    clip=build/sample/rec-$1-long.mp4
    if [ ! -s "$clip" ]; then
        echo "  making $clip (once)" >&2
        ffmpeg -v error -y -stream_loop $((loops - 1)) -i "$short" -c copy -f mp4 "$clip.part" </dev/null
        mv "$clip.part" "$clip"
    fi
    echo "$clip"
}

# spread "v1 v2 ...": "median M (min A, max B)" of the values.
spread() {
    printf 'median %s (%s to %s)' "$(median_of "$1")" "$(printf '%s\n' $1 | sort -g | head -n 1)" \
        "$(printf '%s\n' $1 | sort -g | tail -n 1)"
}

# field LINE NAME: the value after NAME in a TableStepBench line.
field() { echo "$1" | sed "s/.*\(^\| \)$2 \([0-9.]*\).*/\2/"; }

# near_limit: the decode limit of CLIP by one run of the decoders alone (decode_limit's).
near_limit() {
    field "$("$BIN/DecodersAloneBench" limit "$CLIP")" frames_per_second
}

# loop_bench KIND: the table loop without a display (GridPlayer's and GridRenderer's)
# on the long form of the recording, against LIMIT_FPS measured on the recording in
# the same run. Every run is printed, then the median and the spread:
# - steady state: frames decoded per second beside the limit, counted after the first
#   step and eight more (which use up what the decoders read ahead while positioning),
#   over up to 12 s (a window under 10 s is marked);
# - first step: its seconds against the frames it has to decode (each cell from the
#   keyframe its seek starts at to its first frame) at the decode limit.
loop_bench() {
    long=$(make_long_recording "$1")
    long_frames=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$long")
    # CPU time per frame, which a shared machine disturbs far less than the wall clock:
    # one single-threaded ffmpeg decoding the clip (ffmpeg's -benchmark line).
    cpu=$(ffmpeg -hide_banner -nostats -benchmark -threads 1 -i "$CLIP" -f null - 2>&1 </dev/null |
        sed -n 's/.*utime=\([0-9.]*\)s stime=\([0-9.]*\)s.*/\1 \2/p')
    ffmpeg_ms=$(echo "$cpu" | awk -v n="$FRAMES" '{ printf "%.2f", 1000 * ($1 + $2) / n }')
    echo "  table loop on $long ($long_frames frames, the clip looped), decode limit $LIMIT_FPS frames/s;" \
        "single-threaded ffmpeg: $ffmpeg_ms ms of CPU per frame:"
    for table in "4 4 1280 720" "15 15 1920 1080"; do
        set -- $table
        cells=$(($1 * $2))
        peaks=""
        shares=""
        firsts=""
        i=0
        while [ "$i" -lt "$RUNS" ]; do
            # The limit again just before the run (the long clip is the short one looped,
            # and decodes alike), and the better of the two: on a shared machine the load
            # changes within minutes.
            run_limit=$(near_limit)
            run_limit=$(awk -v a="$run_limit" -v b="$LIMIT_FPS" 'BEGIN { print (a > b ? a : b) }')
            line=$("$BIN/TableStepBench" "$1" "$2" "$3" "$4" "$long")
            fps=$(field "$line" frames_per_second)
            seconds=$(field "$line" seconds)
            first=$(field "$line" first_step_seconds)
            need=$(field "$line" first_step_frames)
            at_limit=$(awk -v n="$need" -v l="$run_limit" 'BEGIN { printf "%.2f", n / l }')
            share=$(awk -v r="$fps" -v l="$run_limit" 'BEGIN { printf "%.0f", 100 * r / l }')
            first_ratio=$(ratio "$first" "$at_limit")
            short=$(awk -v s="$seconds" 'BEGIN { if (s < 10) print "  (UNDER 10 s: not steady)" }')
            echo "    ${1}x${2} at ${3}x${4}, run $((i + 1)): $fps frames/s = $share% of the limit" \
                "of $run_limit ($(field "$line" steps_per_second) steps/s against $(awk -v l="$run_limit" -v c=$cells 'BEGIN { printf "%.2f", l / c }')" \
                "at the limit; $(field "$line" steps) steps in $seconds s$short);" \
                "open $(field "$line" open_seconds) s; first step $first s for $need frames, $at_limit s at the limit:" \
                "$first_ratio; peak $(field "$line" peak_mib) MiB"
            steady_ms=$(awk -v c="$(field "$line" steady_cpu)" -v r="$fps" -v s="$seconds" 'BEGIN { printf "%.2f", (r > 0 ? 1000 * c / (r * s) : 0) }')
            first_ms=$(awk -v c="$(field "$line" first_step_cpu)" -v n="$need" 'BEGIN { printf "%.2f", (n > 0 ? 1000 * c / n : 0) }')
            echo "      CPU per frame: steady $steady_ms ms ($(ratio "$steady_ms" "$ffmpeg_ms")x ffmpeg's);" \
                "first step $first_ms ms per frame it needs ($(ratio "$first_ms" "$ffmpeg_ms")x)"
            shares="$shares $share"
            firsts="$firsts $first_ratio"
            peaks="$peaks $(field "$line" peak_mib)"
            i=$((i + 1))
        done
        echo "    ${1}x${2}: steady share of the limit $(spread "$shares") %   (goal: at least 80);" \
            "first step / its decoding at the limit $(spread "$firsts")   (goal: at most 1.3)"
    done
    # Frame steps: the frames passed over that nothing refers to are left undecoded.
    for speed in 2 3 7; do
        leave=$(field "$("$BIN/TableStepBench" 4 4 1280 720 "$long" 6 "$speed")" steps_per_second)
        every=$(field "$(QUILTOR_DECODE_EVERY_FRAME=1 "$BIN/TableStepBench" 4 4 1280 720 "$long" 6 "$speed")" steps_per_second)
        echo "    4x4, frame step $speed: $leave steps/s leaving out frames nothing refers to, $every decoding every frame:" \
            "time per step $(ratio "$every" "$leave") of decoding every frame"
    done
    # The peak of 15x15 against the memory FFmpeg's 225 decoders hold by themselves.
    floor=$(field "$("$BIN/DecodersAloneBench" floor 225 30 "$long")" peak_mib)
    peak=$(median_of "$peaks")
    echo "    15x15 at 1920x1080: peak $peak MiB; 225 FFmpeg decoders alone $floor MiB;" \
        "the table's own $(awk -v p="$peak" -v f="$floor" 'BEGIN { printf "%.0f", p - f }') MiB   (goal: at most 1024)"
}

# open_recording KIND: makes the recording once, sets CLIP, FRAMES and FPS, and
# measures the decode limit on it (LIMIT_FPS).
open_recording() {
    CLIP=$(make_recording "$1")
    FRAMES=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$CLIP")
    FPS=25
    echo
    echo "== $CLIP, $FRAMES frames"
    decode_limit
    cat "$WORK/report"
    : >"$WORK/report"
    echo "  decode limit (fastest run): $LIMIT_FPS frames/s"
}

# The table video of the recording open_recording made, against xstack and the
# decode limit.
recording_video_bench() {
    renderer_bench
    # Every written frame shows 16 cells, each a decoded frame. Placed one by one, each
    # cell decodes from the keyframe its seek lands on to its first frame: on a short
    # clip with long GOPs that is most of the work, and the peer does it. GridRenderer
    # hands the frames passed on the way to the cells that show them instead.
    place=$(field "$("$BIN/TableStepBench" 4 4 1280 720 "$CLIP" 0)" first_step_frames)
    need=$(awk -v p="$place" -v n="$written" 'BEGIN { print p + 16 * (n - 1) }')
    echo "  GridRenderer shows $(awk -v r="$rate_renderer" 'BEGIN { printf "%.0f", 16 * r }') frames/s:" \
        "$(awk -v r="$rate_renderer" -v l="$LIMIT_FPS" 'BEGIN { printf "%.0f%%", 1600 * r / l }') of the decode limit   (goal: at least 80%)"
    echo "    cells placed one by one, as by the peer, decode $need frames ($place to place them, before frames nothing refers to are left out):" \
        "$(awk -v n="$need" -v t="$t_renderer" -v l="$LIMIT_FPS" 'BEGIN { printf "%.0f%%", 100 * n / t / l }') of the decode limit in GridRenderer's time"
}

# The table video alone on each recording, beside the decode limit measured with it.
videos_bench() {
echo "Table video of recordings ($CORES cores; the machine may be shared: compare within a clip)"
for kind in 1080p-bframes 720p-noise 720p-camera; do
    open_recording "$kind"
    recording_video_bench
done
}

# The table loop alone on each recording, beside the decode limit measured with it.
loops_bench() {
echo "Table loop on recordings ($CORES cores; the machine may be shared: compare within a clip)"
for kind in 1080p-bframes 720p-noise 720p-camera; do
    open_recording "$kind"
    loop_bench "$kind"
done
}

clips_bench() {
echo "Clips that decode like recordings ($CORES cores; the machine may be shared: compare within a clip)"
for kind in 1080p-bframes 720p-noise 720p-camera; do
    open_recording "$kind"

    picture_bench
    t_skip=$(time_runs "GridSnapper, frames nothing refers to left out" \
        "$BIN/GridSnapper" cols=10 rows=10 width=1920 "$CLIP" "$WORK/skip.png")
    t_every=$(time_runs "GridSnapper, every frame on the way decoded" \
        env QUILTOR_DECODE_EVERY_FRAME=1 "$BIN/GridSnapper" cols=10 rows=10 width=1920 "$CLIP" "$WORK/every.png")
    cat "$WORK/report"
    : >"$WORK/report"
    if cmp -s "$WORK/skip.png" "$WORK/every.png"; then same="identical"; else same="DIFFERENT"; fi
    echo "  leaving out / decoding every frame: $(ratio "$t_skip" "$t_every")   (goal on B-frame clips: at most 0.8); pictures $same"

    echo
    recording_video_bench
    loop_bench "$kind"
done
}


# ---------------------------------------------------------------------------
# The desktop program's waits, on the links its window uses.
playback_bench() {
echo
echo "Desktop program: its waits on $CLIP ($RUNS runs each, medians)"
ipc="$WORK/ipc-playback"
mkdir -m 700 "$ipc"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
set -- $(QUILTOR_IPC_DIR="$ipc" build/bench/playback_bench thumbnails "$CLIP" "$RUNS")
echo "  from a file chosen to its three thumbnails shown:  $1 ms with PixelPump started by it, $2 ms with it running"
QUILTOR_IPC_DIR="$ipc" "$BIN/GridPresenter" >"$WORK/presenter-play.out" 2>&1 &
presenter=$!
i=0
while [ ! -e "$ipc/GRID_PRESENTER_RESULT" ] && [ "$i" -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
play=$(QUILTOR_IPC_DIR="$ipc" build/bench/playback_bench play "$CLIP" "$RUNS" || echo "none")
echo "  from Play pressed (the open line sent) to the first table shown:  $play ms   (4x4 at 1280x720, GridPresenter running)"
QUILTOR_IPC_DIR="$ipc" build/bin/PresenterBench send exit || true
i=0
while kill -0 "$presenter" 2>/dev/null && [ "$i" -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
kill "$presenter" 2>/dev/null || true
wait "$presenter" 2>/dev/null || true
}

# ---------------------------------------------------------------------------
# A day of hourly camera archives read as one video: 24 one-hour 1280x720 H.264 files
# (a camera's GOP of 25 without B-frames, 100 kbit/s), made as one hour linked under 24
# archive names, against one file of the same 24 hours.

# make_day: the hour, the folder of 24 archive names and the whole day in one file, once
# (about 1.2 GB under build/sample/).
make_day() {
    day_hour=build/sample/day-hour.mp4
    day_folder=build/sample/day
    day_whole=build/sample/day-whole.mp4
    if [ ! -s "$day_hour" ]; then
        echo "  making $day_hour (one minute encoded, copied 60 times; once)"
        ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=60" -c:v libx264 \
            -preset veryfast -g 25 -keyint_min 25 -bf 0 -b:v 100k -pix_fmt yuv420p "$WORK/minute.mp4" </dev/null
        ffmpeg -v error -y -stream_loop 59 -i "$WORK/minute.mp4" -c copy "$day_hour.part.mp4" </dev/null
        mv "$day_hour.part.mp4" "$day_hour"
        rm -rf "$day_folder"
    fi
    if [ ! -d "$day_folder" ]; then
        mkdir -p "$day_folder.part"
        h=0
        while [ $h -lt 24 ]; do
            name=$(printf '%s/2026-12-16 %02d-00-00 camera_1.mp4' "$day_folder.part" $h)
            ln -f "$day_hour" "$name" 2>/dev/null || cp "$day_hour" "$name"
            h=$((h + 1))
        done
        mv "$day_folder.part" "$day_folder"
    fi
    if [ ! -s "$day_whole" ]; then
        echo "  making $day_whole (the hour copied 24 times; once)"
        ffmpeg -v error -y -stream_loop 23 -i "$day_hour" -c copy "$day_whole.part.mp4" </dev/null
        mv "$day_whole.part.mp4" "$day_whole"
    fi
}

day_bench() {
echo "A day as one table: 24 one-hour 1280x720 H.264 archives in a folder ($CORES cores)"
make_day
day_snap() { "$BIN/GridSnapper" cols=10 rows=10 width=1920 "$1" "$2"; }
t_folder=$(time_runs "GridSnapper 10x10, the folder of 24 hours" day_snap "$day_folder" "$WORK/day-folder.png")
# One run: every cell's open of the 24-hour file reads its whole index (minutes under load).
runs=$RUNS
RUNS=1
t_whole=$(time_runs "GridSnapper 10x10, one file of the same 24 hours" day_snap "$day_whole" "$WORK/day-whole.png")
RUNS=$runs
t_hour=$(time_runs "GridSnapper 10x10, one hour (one archive alone)" day_snap "$day_hour" "$WORK/day-hour.png")
# The folder's frame n is the whole file's frame n: the pictures must be the same.
if cmp -s "$WORK/day-folder.png" "$WORK/day-whole.png"; then same="identical"; else same="DIFFERENT"; fi
t_probe=$(time_runs "MediaProbe on the folder (the process included)" "$BIN/MediaProbe" "$day_folder" -)
t_probe_hour=$(time_runs "MediaProbe on one hour (the process included)" "$BIN/MediaProbe" "$day_hour" -)
cat "$WORK/report"
: >"$WORK/report"
echo "  folder / one file of 24 hours:  $(ratio "$t_folder" "$t_whole")   (goal: at most 1.2); pictures $same"
echo "  folder / one hour:              $(ratio "$t_folder" "$t_hour")   (the same 100 frames from one archive)"
echo "  MediaProbe, folder / one hour:  $(ratio "$t_probe" "$t_probe_hour")"
# Opening through the source every program uses, in a fresh process each run: the
# files' facts found by one thread, by two (the programs' way) and by one per core.
for threads in 1 2 "$CORES"; do
    opens=""
    firsts=""
    agains=""
    i=0
    while [ "$i" -lt "$RUNS" ]; do
        # open_seconds A first_frame_seconds B again_seconds C one_file_seconds D frames N
        set -- $(QUILTOR_FACTS_THREADS=$threads build/bench/DayOpenBench "$day_folder")
        opens="$opens $2"
        firsts="$firsts $4"
        agains="$agains $6"
        one=$8
        i=$((i + 1))
    done
    echo "  opening the folder, facts by $threads thread(s): median $(median_of "$opens") s   (runs:$opens)   (goal: under 1 s)"
    echo "    then its first frame: median $(median_of "$firsts") s (runs:$firsts); another source opening it and"
    echo "    reading (each further cell): median $(median_of "$agains") s (runs:$agains); one archive opened alone: $one s"
done
[ "$same" = identical ]
}

# ---------------------------------------------------------------------------
# bench/run.sh --only=NAME runs one section: picture, renderer, steps, memory, presenter,
# playback, pump, player, camera, index, scenes, clips (clips that decode like recordings)
# loops (of clips, only the table loop), videos (of clips, only the table video) or day (a folder of 24 hourly archives as one video).
case "$MODE" in
    --only=*) "${MODE#--only=}_bench"; exit 0 ;;
    --camera-only) camera_bench; exit 0 ;;
    --presenter-only) presenter_bench; exit 0 ;;
esac
picture_bench
[ "$MODE" = --picture-only ] && exit 0
echo
renderer_bench
echo
steps_bench
echo
memory_bench
presenter_bench
playback_bench
pump_bench
player_bench
camera_bench
echo
index_bench
scenes_bench
echo
clips_bench
echo
day_bench
# The same on two cores, where the goal is never to be slower than the faster peer.
if [ "$CORES" -gt 2 ] && command -v taskset >/dev/null 2>&1; then
    echo
    taskset -c 0,1 sh bench/run.sh --picture-only
fi
