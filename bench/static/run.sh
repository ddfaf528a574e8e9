#!/usr/bin/env bash
# Requests per second of our static file handler against nginx, on the same small (1 KB) and
# large (1 MB) file, each server with the same number of worker threads, measured with wrk.
#
#   bench/static/run.sh [path/to/bench_static]
#
# Without an argument the script builds bench_static in ${ORVANTA_BUILD_DIR:-build}.
# Environment: THREADS (server threads, default 4), CONNECTIONS (default 64), DURATION (default
# 10s), ROUNDS (default 1: on a busy machine, more rounds alternate the two servers and keep the
# best figure of each, which evens out load from elsewhere).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
threads=${THREADS:-4}
connections=${CONNECTIONS:-64}
duration=${DURATION:-10s}
rounds=${ROUNDS:-1}

server=${1:-}
if [ -z "$server" ]; then
  build=${ORVANTA_BUILD_DIR:-$root/build}
  cmake --build "$build" --target bench_static > /dev/null
  server=$build/bench/bench_static
fi

work=$(mktemp -d)
# nginx's workers run as an unprivileged user when started as root: they must reach the files.
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/docroot/files" "$work/approot" "$work/nginx/logs"
head -c 1024 /dev/urandom | base64 -w 64 | head -c 1024 > "$work/docroot/files/small.txt"
head -c $((1024 * 1024)) /dev/urandom > "$work/docroot/files/large.bin"
echo '<server/>' > "$work/approot/wt_config.xml"
chmod -R a+rX "$work"

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
wait_for_port() {
  for _ in $(seq 100); do
    if python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' "$1" 2> /dev/null; then
      return 0
    fi
    sleep 0.1
  done
  echo "server on port $1 did not start" >&2
  exit 1
}

ours=$(free_port)
"$server" --docroot "$work/docroot" --approot "$work/approot" -c "$work/approot/wt_config.xml" \
  --http-address 127.0.0.1 --http-port "$ours" --threads "$threads" &
pids+=($!)

theirs=$(free_port)
cat > "$work/nginx/nginx.conf" <<NGINX
worker_processes $threads;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { text/plain txt; application/octet-stream bin; }
  server {
    listen 127.0.0.1:$theirs;
    root $work/docroot;
  }
}
NGINX
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)

wait_for_port "$ours"
wait_for_port "$theirs"

rate() {
  wrk -t 4 -c "$connections" -d "$duration" "http://127.0.0.1:$1$2" | awk '/Requests\/sec/ { print $2 }'
}
best() {
  awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'
}

printf '%-8s %14s %14s %8s\n' file "ours req/s" "nginx req/s" ratio
for file in /files/small.txt /files/large.bin; do
  a=0
  b=0
  for _ in $(seq "$rounds"); do
    a=$(best "$a" "$(rate "$ours" "$file")")
    b=$(best "$b" "$(rate "$theirs" "$file")")
  done
  awk -v name="$(basename "$file" | cut -d. -f1)" -v a="$a" -v b="$b" \
    'BEGIN { printf "%-8s %14.0f %14.0f %8.2f\n", name, a, b, a / b }'
done
