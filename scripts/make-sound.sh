#!/usr/bin/env bash
# Makes the chat's notification sound, docroot/sounds/message_received.mp3: two soft sine
# notes a fifth apart (E6 then B6), each with a quick rise and a long gentle decay, about 0.3 s
# in all. Needs sox and lame (Debian packages "sox" and "lame"); the committed mp3 is what the
# site serves, so this runs only when the sound is to change.
#
#   scripts/make-sound.sh            writes docroot/sounds/message_received.mp3
#   scripts/make-sound.sh OUT.mp3    writes OUT.mp3 instead
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docroot/sounds/message_received.mp3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=44100
# -R: no random dither, so the same script always writes the same file.
note() { # <file> <frequency> <length> <delay>
  sox -R -n -r "$rate" -c 1 -b 16 "$1" synth "$3" sine "$2" \
    fade q 0.006 "$3" "$(awk "BEGIN { print $3 * 0.85 }")" pad "$4" 0
}
note "$work/low.wav" 1318.51 0.16 0
note "$work/high.wav" 1975.53 0.22 0.08

sox -R -m "$work/low.wav" "$work/high.wav" "$work/mixed.wav" \
  gain -n -9 fade t 0 0.30 0.05 highpass 300 lowpass 7000
mkdir -p "$(dirname "$out")"
lame --quiet -m m -b 64 --resample 44.1 --noreplaygain --id3v2-only \
  --tt "Message received" --ta "Orvanta" "$work/mixed.wav" "$out"
