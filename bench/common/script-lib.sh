# What the benchmark scripts share: the Debian packages they need, a temporary folder with the
# servers they start, stopped and removed on exit, free loopback ports and servers started on
# them, waiting for a server, the start of an nginx configuration and medians. Sourced by a
# script that runs with `set -euo pipefail`.

# Installs those of the given Debian packages that are missing (as root, like the set-up).
install_missing_packages() { # package...
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
  fi
}

# Fills $work/approot with the site's bundles and a configuration that raises the visitor caps
# (and leaves out this machine's local settings; the administrator's password is the
# benchmark's own). The arguments are more XML for the application settings and properties.
site_approot() { # [settings-xml] [properties-xml]
  mkdir -p "$work/approot"
  cp "$root"/approot/*.xml "$work/approot/"
  rm -f "$work/approot/wt_config.local.xml"
  cat > "$work/approot/wt_config.xml" << XML
<server>
  <application-settings location="*">
    <session-management>
      <timeout>20</timeout>
      <max-sessions>1000000</max-sessions>
      <max-new-sessions-per-minute>10000000</max-new-sessions-per-minute>
    </session-management>${1:-}
    <properties>
      <property name="blog-admin-password">bench-password</property>${2:-}
    </properties>
  </application-settings>
</server>
XML
}

# Sets `work` to a new temporary folder (readable by nginx's unprivileged workers) and `pids`
# to the processes to stop on exit; add each server started with `pids+=($!)`.
bench_work_folder() {
  work=$(mktemp -d)
  chmod 755 "$work"
  pids=()
  trap bench_cleanup EXIT
}
bench_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$work"
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Runs the command every 0.1 s until it succeeds; gives up (and exits) after 30 s.
wait_for() { # command...
  for _ in $(seq 300); do
    if "$@" > /dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "gave up waiting for: $*" >&2
  exit 1
}
port_open() { # port
  python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' "$1"
}

# Starts a server on a port of free_port's choice: sets the variable named first to the port,
# then runs the command (a function with its arguments), which starts the server in the
# background on that port and adds its pid to `pids` last. Another process can take the port
# between the choice and the server's bind (nginx then retries the bind for a while and
# exits), so the start counts only once the port listens in the server's own process;
# otherwise the server is stopped and started again on another port, five times at most.
start_on_free_port() { # variable command [argument...]
  local variable=$1 attempt pid
  shift
  for attempt in 1 2 3 4 5; do
    printf -v "$variable" '%s' "$(free_port)"
    "$@"
    pid=${pids[-1]}
    if listening_in "$pid" "${!variable}"; then return 0; fi
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    unset 'pids[-1]'
    echo "$1: no server listened on port ${!variable} (try $attempt of 5)" >&2
  done
  echo "$1: gave up after five ports" >&2
  exit 1
}
# Succeeds once the process (or one of its children, as nginx's workers) listens on the port;
# fails when the process has ended or after 30 s.
listening_in() { # pid port
  for _ in $(seq 300); do
    kill -0 "$1" 2> /dev/null || return 1
    if ss -Hltnp "sport = :$2" | grep -q -E "pid=($1|$(pgrep -d '|' -P "$1" || echo "$1")),"; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Prints the start of an nginx.conf that runs in the foreground with its files in
# $work/nginx (which must hold logs/), up to inside its `http` block: the script adds its own
# settings and server, then closes the block.
nginx_conf_start() {
  cat << NGINX
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
NGINX
}

# The median of the numbers on standard input (separated by spaces or lines).
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
