#!/usr/bin/env bash
# Requests per second of our static file handler against nginx, each with its usual settings
# (ours at its default threads, one per core; nginx with `worker_processes auto`, sendfile and
# gzip for text), on the same files: 1 KB of text, 100 KB of text asked for compressed
# (Accept-Encoding: gzip, br, as browsers send) and a 1 MB binary file; measured with wrk.
#
#   bench/static/run.sh [path/to/bench_static]
#
# Without an argument the script builds bench_static in ${ORVANTA_BUILD_DIR:-build}.
# Environment: THREADS (our threads; default: the server's own default), CONNECTIONS (default
# 64), DURATION (default 10s), ROUNDS (default 3: the rounds alternate the two servers and the
# median of each is shown, which evens out load from elsewhere on the machine).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/common/script-lib.sh"
threads=${THREADS:-}
connections=${CONNECTIONS:-64}
duration=${DURATION:-10s}
rounds=${ROUNDS:-3}

server=${1:-}
if [ -z "$server" ]; then
  build=${ORVANTA_BUILD_DIR:-$root/build}
  cmake --build "$build" --target bench_static > /dev/null
  server=$build/bench/bench_static
fi

bench_work_folder

mkdir -p "$work/docroot/files" "$work/approot" "$work/nginx/logs"
head -c 1024 /dev/urandom | base64 -w 64 | head -c 1024 > "$work/docroot/files/small.txt"
# Text that compresses as style sheets and scripts do (repeated words, some variety).
python3 -c '
import random
random.seed(1)
words = "color margin padding border display flex grid width height font line auto none".split()
out = []
while sum(map(len, out)) < 100 * 1024:
    out.append(".%s-%d { %s: %dpx; }\n" % (random.choice(words), random.randrange(999), random.choice(words), random.randrange(99)))
print("".join(out)[:100 * 1024], end="")' > "$work/docroot/files/medium.css"
head -c $((1024 * 1024)) /dev/urandom > "$work/docroot/files/large.bin"
echo '<server/>' > "$work/approot/wt_config.xml"
chmod -R a+rX "$work"

ours=$(free_port)
"$server" --docroot "$work/docroot" --approot "$work/approot" -c "$work/approot/wt_config.xml" \
  --http-address 127.0.0.1 --http-port "$ours" ${threads:+--threads "$threads"} &
pids+=($!)

theirs=$(free_port)
{
  nginx_conf_start
  cat << NGINX
  tcp_nopush on;
  gzip on;
  gzip_types text/plain text/css;
  types { text/plain txt; text/css css; application/octet-stream bin; }
  server {
    listen 127.0.0.1:$theirs;
    root $work/docroot;
  }
}
NGINX
} > "$work/nginx/nginx.conf"
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)

wait_for port_open "$ours"
wait_for port_open "$theirs"

rate() { # port path [header]
  local args=(-t 4 -c "$connections" -d "$duration")
  [ -n "${3:-}" ] && args+=(-H "$3")
  wrk "${args[@]}" "http://127.0.0.1:$1$2" | awk '/Requests\/sec/ { print $2 }'
}

# Both must answer the compressed file compressed, or the row compares different work.
for port in "$ours" "$theirs"; do
  curl -s -D - -o /dev/null -H 'Accept-Encoding: gzip, br' "http://127.0.0.1:$port/files/medium.css" |
    grep -qi '^content-encoding' || { echo "port $port did not compress" >&2; exit 1; }
done

printf '%-22s %14s %14s %8s\n' "file (median of $rounds)" "ours req/s" "nginx req/s" ratio
rows=("1 KB|/files/small.txt|" "100 KB compressed|/files/medium.css|Accept-Encoding: gzip, br"
  "1 MB|/files/large.bin|")
for row in "${rows[@]}"; do
  IFS='|' read -r name file header <<< "$row"
  a=""
  b=""
  for _ in $(seq "$rounds"); do
    a+="$(rate "$ours" "$file" "$header") "
    b+="$(rate "$theirs" "$file" "$header") "
  done
  a=$(median <<< "$a")
  b=$(median <<< "$b")
  awk -v name="$name" -v a="$a" -v b="$b" 'BEGIN { printf "%-22s %14.0f %14.0f %8.2f\n", name, a, b, a / b }'
done
