#!/usr/bin/env bash
# Requests per second of our static file handler against nginx, each with its usual settings
# (ours at its default threads, one per core; nginx with `worker_processes auto`, sendfile and
# gzip for text), on the same files: 1 KB of text, 100 KB of text asked for compressed
# (Accept-Encoding: gzip, br, as browsers send) and a 1 MB binary file; measured with wrk.
#
#   bench/static/run.sh [path/to/server]
#
# Without an argument the script builds the site's own executable (orvanta) in
# ${ORVANTA_BUILD_DIR:-build} and runs it on a copy of the site's configuration: the files go
# through everything a visitor's request meets (the site's entry points, its security headers).
# `bench_static`, the toolkit's server alone, can be given instead.
#
# Both servers share the same cores and wrk runs on the others (taskset), so that the client
# never takes CPU from the server it measures, nor one server more than the other. Rounds
# alternate the servers, each pair in the opposite order of the one before, after a short
# warm-up; each row shows the medians, their ratio and the lowest and highest ratio of a pair,
# which shows how much the machine's other load moved the figures.
#
# Environment: THREADS (our threads; default: the server's own default), CLIENT_CPUS (cores for
# wrk, default two fifths of them, at least 2; also wrk's threads), CONNECTIONS (default 128),
# DURATION (default 5s), ROUNDS (default 5).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/common/script-lib.sh"
threads=${THREADS:-}
connections=${CONNECTIONS:-128}
duration=${DURATION:-5s}
rounds=${ROUNDS:-5}
cores=$(nproc)
# wrk spends about half the CPU per request that a server does: two fifths of the cores keep
# it from being the limit without taking more than that from the servers.
client_cpus=${CLIENT_CPUS:-$(((2 * cores / 5) > 2 ? 2 * cores / 5 : 2))}
if ((cores - client_cpus < 1)); then
  echo "CLIENT_CPUS=$client_cpus leaves no core of $cores for the servers" >&2
  exit 1
fi
server_cores="0-$((cores - client_cpus - 1))"
client_cores="$((cores - client_cpus))-$((cores - 1))"

server=${1:-}
if [ -z "$server" ]; then
  build=${ORVANTA_BUILD_DIR:-$root/build}
  cmake --build "$build" --target orvanta > /dev/null
  server=$build/orvanta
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
if [ "$(basename "$server")" = orvanta ]; then
  # The committed configuration and bundles; no administrator password, so no blog database.
  cp "$root"/approot/*.xml "$work/approot/"
  rm -f "$work/approot/wt_config.local.xml"
else
  echo '<server/>' > "$work/approot/wt_config.xml"
fi
chmod -R a+rX "$work"

start_ours() {
  taskset -c "$server_cores" "$server" --docroot "$work/docroot" --approot "$work/approot" -c "$work/approot/wt_config.xml" \
    --http-address 127.0.0.1 --http-port "$ours" ${threads:+--threads "$threads"} > "$work/server.log" 2>&1 &
  pids+=($!)
}
start_on_free_port ours start_ours

start_nginx() {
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
  taskset -c "$server_cores" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  pids+=($!)
}
start_on_free_port theirs start_nginx

rate() { # port path [header]
  local args=(-t "$client_cpus" -c "$connections" -d "$1")
  [ -n "${4:-}" ] && args+=(-H "$4")
  taskset -c "$client_cores" wrk "${args[@]}" "http://127.0.0.1:$2$3" |
    awk '/Requests\/sec/ { print $2 }'
}

# Both must answer the compressed file compressed, or the row compares different work.
for port in "$ours" "$theirs"; do
  curl -s -D - -o /dev/null -H 'Accept-Encoding: gzip, br' "http://127.0.0.1:$port/files/medium.css" |
    grep -qi '^content-encoding' || { echo "port $port did not compress" >&2; exit 1; }
done

nginx_workers=$(pgrep -c -P "$(cat "$work/nginx/nginx.pid")")
echo "servers on cores $server_cores (ours: ${threads:-default} threads; nginx: $nginx_workers" \
  "workers), wrk on cores $client_cores with $client_cpus threads and $connections connections;" \
  "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-18s %12s %12s %7s %13s\n' "file (median of $rounds)" "ours req/s" "nginx req/s" ratio \
  "pairs min-max"
rows=("1 KB|/files/small.txt|" "100 KB compressed|/files/medium.css|Accept-Encoding: gzip, br"
  "1 MB|/files/large.bin|")
for row in "${rows[@]}"; do
  IFS='|' read -r name file header <<< "$row"
  rate 1s "$ours" "$file" "$header" > /dev/null
  rate 1s "$theirs" "$file" "$header" > /dev/null
  a=""
  b=""
  pairs=""
  for round in $(seq "$rounds"); do
    if ((round % 2)); then
      x=$(rate "$duration" "$ours" "$file" "$header")
      y=$(rate "$duration" "$theirs" "$file" "$header")
    else
      y=$(rate "$duration" "$theirs" "$file" "$header")
      x=$(rate "$duration" "$ours" "$file" "$header")
    fi
    a+="$x "
    b+="$y "
    pairs+="$(awk -v x="$x" -v y="$y" 'BEGIN { print x / y }') "
  done
  low=$(tr ' ' '\n' <<< "$pairs" | grep . | sort -g | head -1)
  high=$(tr ' ' '\n' <<< "$pairs" | grep . | sort -g | tail -1)
  a=$(median <<< "$a")
  b=$(median <<< "$b")
  awk -v name="$name" -v a="$a" -v b="$b" -v low="$low" -v high="$high" \
    'BEGIN { printf "%-18s %12.0f %12.0f %7.2f %6.2f-%-6.2f\n", name, a, b, a / b, low, high }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
