#!/usr/bin/env bash
# The blog's front page in a new session through HAProxy (deploy/haproxy.cfg), with one server
# process and with three, all on one PostgreSQL database of ten published posts of one comment
# each. Each process is given the same share of the cores (--threads), as if it were a machine
# of its own, so that three processes have three times the cores of one; the row "1 process,
# 3 shares" gives one process the cores of all three, to show what the split itself costs.
# Everything runs on loopback ports in a temporary folder, started and stopped by this script;
# the rounds alternate the three set-ups so that load from elsewhere falls on each.
#
#   bench/cluster/run.sh
#
# Environment: ROUNDS (default 3), DURATION (per run, default 5s), CONNECTIONS (default 64),
# WRK_THREADS (default 4), SHARE (threads per process, default (cores - 3) / 3: the rest is for
# wrk, HAProxy and PostgreSQL). Installs the Debian packages it needs when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/common/script-lib.sh"
build=${ORVANTA_BUILD_DIR:-$root/build}
rounds=${ROUNDS:-3}
duration=${DURATION:-5s}
connections=${CONNECTIONS:-64}
wrk_threads=${WRK_THREADS:-4}
share=${SHARE:-$(( ($(nproc) - 3) / 3 > 0 ? ($(nproc) - 3) / 3 : 1 ))}
postgres_bin=${ORVANTA_POSTGRES_BIN:-/usr/lib/postgresql/15/bin}

install_missing_packages postgresql-15 haproxy wrk curl iproute2 procps
cmake --build "$build" --target orvanta > /dev/null

bench_work_folder
answers() { curl -sf -o /dev/null "$1"; }
# PostgreSQL refuses to run as root: its programs then run as the user "postgres".
as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# --- PostgreSQL of its own --------------------------------------------------------------------
pg_port=$(free_port)
mkdir -p "$work/pg"
[ "$(id -u)" -eq 0 ] && chown postgres: "$work/pg"
as_postgres "$postgres_bin/initdb" -D "$work/pg/data" -U postgres -A trust -E UTF8 --no-locale \
  --no-sync > "$work/initdb.log"
stop_postgres() { as_postgres "$postgres_bin/pg_ctl" -D "$work/pg/data" -m immediate -w stop > /dev/null 2>&1 || true; }
trap 'stop_postgres; bench_cleanup' EXIT
as_postgres "$postgres_bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w -o \
  "-c listen_addresses=127.0.0.1 -p $pg_port -k $work/pg -c max_connections=300" start > /dev/null
psql_() { as_postgres "$postgres_bin/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$pg_port" -U postgres "$@"; }
psql_ -d postgres -c 'create database orvanta'
database="host=127.0.0.1 port=$pg_port user=postgres dbname=orvanta"

# --- the site's configuration, the visitor caps raised ----------------------------------------
site_approot '
    <trusted-proxies><proxy>127.0.0.1</proxy></trusted-proxies>' '
      <property name="blog-database">'"$database"'</property>'

# Starts a process on a free port with `threads` workers; sets `port` to its port and keeps its
# pid in `process[id]`.
declare -A process
run_process() { # id threads
  "$build/orvanta" --approot "$work/approot" --docroot "$root/docroot" \
    -c "$work/approot/wt_config.xml" --http-address 127.0.0.1 --http-port "$port" \
    --server-id "$1" --threads "$2" > "$work/$1.out" 2> "$work/$1.err" &
  pids+=($!)
}
start_process() { # id threads
  start_on_free_port port run_process "$1" "$2"
  process[$1]=${pids[-1]}
  wait_for answers "http://127.0.0.1:$port/blog/"
}

# The first process creates the blog with its welcome post; nine more posts are added beside
# it (copies of its texts), and each post gets one comment under its hidden root comment.
start_process a1 "$share"
first=$port
psql_ -d orvanta << 'SQL'
insert into post (version, state, date, title, brief_src, brief_html, body_src, body_html, author_id)
  select 0, 1, p.date - i * interval '1 hour', 'Post number ' || i, p.brief_src, p.brief_html,
         p.body_src, p.body_html, p.author_id
  from generate_series(1, 9) i, (select * from post order by id limit 1) p;
insert into comment (version, date, text_source, text_html, post_id, author_id, parent_id)
  select 0, p.date, '', '', p.id, null, null from post p
  where not exists (select 1 from comment c where c.post_id = p.id and c.parent_id is null);
insert into comment (version, date, text_source, text_html, post_id, author_id, parent_id)
  select 0, now(), 'A comment of a few words.', '<p>A comment of a few words.</p>', c.post_id,
         (select min(id) from "user"), c.id
  from comment c where c.parent_id is null;
SQL

# Three set-ups, each behind an HAProxy of its own with the deployment's configuration: one
# process (all three servers of the file name it), three processes, and one process with the
# threads of three.
declare -A proxy
run_proxy() { # name port1 port2 port3
  ORVANTA_LISTEN=127.0.0.1:$listen ORVANTA_SERVER_1=127.0.0.1:$2 ORVANTA_SERVER_2=127.0.0.1:$3 \
    ORVANTA_SERVER_3=127.0.0.1:$4 haproxy -db -f "$root/deploy/haproxy.cfg" > "$work/haproxy-$1.log" 2>&1 &
  pids+=($!)
}
start_proxy() { # name port1 port2 port3
  local listen
  start_on_free_port listen run_proxy "$@"
  proxy[$1]=$listen
  wait_for answers "http://127.0.0.1:$listen/blog/"
}
start_proxy one "$first" "$first" "$first"
start_process b1 "$share"
b1=$port
start_process b2 "$share"
b2=$port
start_process b3 "$share"
start_proxy three "$b1" "$b2" "$port"
start_process c1 $((3 * share))
start_proxy wide "$port" "$port" "$port"

for setup in one three wide; do
  page=$(curl -s "http://127.0.0.1:${proxy[$setup]}/blog/")
  [ "$(grep -o 'Post number' <<< "$page" | wc -l)" -ge 9 ] || { echo "the front page through $setup lacks the posts" >&2; exit 1; }
done

# Requests per second of one wrk run; a warning on standard error when answers failed.
rate() { # url
  local out
  out=$(wrk -t "$wrk_threads" -c "$connections" -d "$duration" "$1")
  if grep -q -E 'Non-2xx|Socket errors' <<< "$out"; then
    echo "  ($1: $(grep -E 'Non-2xx|Socket errors' <<< "$out" | tr -s ' '))" >&2
  fi
  awk '/Requests\/sec/ { print $2 }' <<< "$out"
}

echo "front page in new sessions through HAProxy; $share threads per share of the cores," \
  "$(nproc) cores; wrk -t$wrk_threads -c$connections, $duration runs"
declare -A rates
for round in $(seq "$rounds"); do
  line="round $round"
  for setup in one three wide; do
    r=$(rate "http://127.0.0.1:${proxy[$setup]}/blog/")
    rates[$setup]+="$r "
    line+=$(printf '  %s %8.0f' "$setup" "$r")
  done
  echo "$line   (load $(cut -d' ' -f1-3 /proc/loadavg))"
done

one=$(median <<< "${rates[one]}")
three=$(median <<< "${rates[three]}")
wide=$(median <<< "${rates[wide]}")
echo
printf '%-36s %12s %10s\n' "median of $rounds rounds" "req/s" "vs one"
printf '%-36s %12.0f %10s\n' "1 process, 1 share ($share threads)" "$one" "1.00"
awk -v n="3 processes, 1 share each" -v r="$three" -v o="$one" 'BEGIN { printf "%-36s %12.0f %10.2f\n", n, r, r / o }'
awk -v n="1 process, 3 shares ($((3 * share)) threads)" -v r="$wide" -v o="$one" 'BEGIN { printf "%-36s %12.0f %10.2f\n", n, r, r / o }'
rss() { ps -o rss= -p "$1" | awk '{ printf "%.0f MB", $1 / 1024 }'; }
echo "resident memory at the end: one $(rss "${process[a1]}"), three $(rss "${process[b1]}") +" \
  "$(rss "${process[b2]}") + $(rss "${process[b3]}"), wide $(rss "${process[c1]}")"
