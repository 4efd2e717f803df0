#!/usr/bin/env bash
# A level won through the real capture path: the bot singer's voice file is played into a virtual
# microphone (a private PulseAudio null sink), and the game, on the SDL backend with offscreen
# drawing, hears it through SDL's default capture device.
#
# usage: capture_e2e.sh PLAY_LEVEL_BINARY VIRTUAL_MIC_SCRIPT [SONG DIFFICULTY | tutorial] [INTERRUPT_S]
# With INTERRUPT_S the virtual microphone is taken away that many seconds into the level and
# brought back 3 s later: the level must wait for it, go on where it stopped, and still be won.
# exit status 77 (skipped) when PulseAudio is not installed.
set -euo pipefail

play=$1
vmic=$2
shift 2
interrupt=""
if [ "${1:-}" = tutorial ]; then
    level=(--tutorial)
    interrupt=${2:-}
else
    level=(--song "${1:-row-your-boat}" --difficulty "${2:-Kids}")
    interrupt=${3:-}
fi
# A small picture keeps the drawing cheap, so a busy machine still runs whole frames in time.
level+=(--size 640x360)

for p in pulseaudio pactl pacat paplay ${interrupt:+sox}; do
    if ! command -v "$p" >/dev/null; then
        echo "SKIP: $p is not installed (scripts/setup installs pulseaudio and pulseaudio-utils)"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/puffkin-capture.XXXXXX")
game_pid=""
player_pid=""
watch_pid=""
cleanup() {
    local rc=$?
    for pid in $watch_pid $player_pid $game_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    "$vmic" stop "$work/mic" || true
    if [ $rc -ne 0 ]; then
        for f in game.err mic/pulseaudio.log mic/reader.log player.err; do
            [ -s "$work/$f" ] && { echo "--- $f"; tail -n 20 "$work/$f"; }
        done
    fi
    rm -rf "$work"
    exit $rc
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*"
    exit 1
}

"$play" "${level[@]}" --write-voice "$work/voice.wav" > "$work/voice.json" || fail "could not write the voice file"
echo "voice: $(cat "$work/voice.json")"

eval "$("$vmic" start "$work/mic")"
# Should this script be killed outright (a test timeout), the sound server must not outlive it.
(
    while grep -qs '^State:[[:space:]]*[^Z]' "/proc/$$/status"; do sleep 1; done
    kill $(cat "$work/pids" 2>/dev/null) 2>/dev/null
    "$vmic" stop "$work/mic"
    rm -rf "$work"
) </dev/null >/dev/null 2>&1 &
watch_pid=$!
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=pulseaudio
started=$(date +%s.%N)

"$play" "${level[@]}" --wait 20 > "$work/game.out" 2> "$work/game.err" &
game_pid=$!
echo "$game_pid" >> "$work/pids"
for _ in $(seq 300); do
    grep -q '"ready"' "$work/game.out" && break
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q '"ready"' "$work/game.out" || fail "the game did not get its capture device running: $(cat "$work/game.out")"
echo "game: $(head -n 1 "$work/game.out")"

played=$(date +%s.%N)
paplay --latency-msec=20 -d vsink "$work/voice.wav" </dev/null >/dev/null 2> "$work/player.err" &
player_pid=$!
echo "$player_pid" >> "$work/pids"

if [ -n "$interrupt" ]; then
    # The level starts once the stream has carried the count-in to the level's time 0.
    sleep "$(awk -v a="$interrupt" -v l=1.75 'BEGIN { print a + l }')"
    echo "unplugged at $(date +%s.%N)"
    "$vmic" unplug "$work/mic"
    kill "$player_pid" 2>/dev/null || true
    wait "$player_pid" 2>/dev/null || true
    for _ in $(seq 50); do grep -q '"paused"' "$work/game.out" && break; sleep 0.1; done
    paused=$(grep '"paused"' "$work/game.out" | head -n 1)
    [ -n "$paused" ] || fail "the level did not pause when the microphone went away"
    echo "game: $paused"
    at=$(sed -n 's/.*"level_s":\([0-9.]*\).*/\1/p' <<<"$paused")
    # The rest of the voice, from where the level stopped.
    sox "$work/voice.wav" "$work/rest.wav" trim "$(awk -v a="$at" -v l=1.75 'BEGIN { print a + l }')"
    sleep 3
    grep -q '"resumed"' "$work/game.out" && fail "the level went on without a microphone"
    echo "plugged in at $(date +%s.%N)"
    "$vmic" plug "$work/mic"
    for _ in $(seq 140); do grep -q '"resumed"' "$work/game.out" && break; sleep 0.05; done
    grep -q '"resumed"' "$work/game.out" || fail "the level did not go on when the microphone returned"
    paplay --latency-msec=20 -d vsink "$work/rest.wav" </dev/null >/dev/null 2>> "$work/player.err" &
    player_pid=$!
    echo "$player_pid" >> "$work/pids"
    echo "game: $(grep '"resumed"' "$work/game.out" | head -n 1)"
fi

set +e
wait "$game_pid"
game_rc=$?
set -e
game_pid=""
result=$(tail -n 1 "$work/game.out")
echo "result: $result"
[ $game_rc -eq 0 ] || fail "the game exited with status $game_rc"

field() { sed -n "s/.*\"$1\":\"\{0,1\}\([^\",}]*\).*/\1/p" <<<"$result"; }
[ "$(field result)" = won ] || fail "the level was not won through the capture device"
# SDL converts whatever the server delivers to 16 kHz; a wrong rate would detune every note.
awk -v r="$(field capturedRate_hz)" 'BEGIN { exit !(r > 15700 && r < 16300) }' ||
    fail "the capture device delivered $(field capturedRate_hz) samples a second, not 16000"
heard=$(field countInHeard_unix)
beep=$(sed -n 's/.*"countIn_s":\([0-9.]*\).*/\1/p' "$work/voice.json")
ended=$(date +%s.%N)
# From starting the player to the game seeing the count-in, less where the beep sits in the file:
# process start, playback buffer, the null sink's block, capture buffer and one game frame.
awk -v p="$played" -v h="$heard" -v b="$beep" -v s="$started" -v e="$ended" 'BEGIN {
    printf "capture latency (player start to game frame): %.0f ms; whole test %.1f s\n", (h - p - b) * 1000, e - s }'
if [ -n "$interrupt" ]; then
    [ "$(field captureLosses)" = 1 ] || fail "the capture figures do not show the loss (captureLosses $(field captureLosses))"
    awk -v ms="$(field captureLost_ms)" 'BEGIN { exit !(ms > 2500 && ms < 10000) }' ||
        fail "the capture figures give $(field captureLost_ms) ms without the device, not the 3 s it was away and the moment its first sound takes"
fi
echo "PASS: won with $(field stars) stars through the capture device${interrupt:+, with the microphone away for 3 s}"
