#!/usr/bin/env bash
# The blog's front page in a new session and its RSS feed (plain and conditional), ours against
# WordPress 6.1 from Debian (nginx, PHP-FPM with one child per core, MariaDB, no page cache),
# each blog with ten published posts of one comment each. Everything runs on loopback ports
# in a temporary folder, started and stopped by this script; the pairs alternate the two
# servers so that load from elsewhere on the machine falls on both.
#
#   bench/peers/run.sh          (or "bench/peers/run.sh serve": WordPress only stays up, see below)
#
# Environment: PAIRS (default 3), CONNECTIONS (default 32), DURATION (per run, default 5s),
# WRK_THREADS (default 4). Installs the Debian packages it needs when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/common/script-lib.sh"
build=${ORVANTA_BUILD_DIR:-$root/build}
pairs=${PAIRS:-3}
connections=${CONNECTIONS:-32}
duration=${DURATION:-5s}
wrk_threads=${WRK_THREADS:-4}

install_missing_packages wordpress wordpress-theme-twentytwentythree php-fpm php-mysql mariadb-server nginx-light wrk sqlite3 iproute2 procps
cmake --build "$build" --target orvanta > /dev/null

bench_work_folder
answers() { curl -sf -o /dev/null "$1"; }

# --- ours: the site binary on a copy of the application root, the visitor caps raised --------
site_approot
run_ours() {
  "$build/orvanta" --approot "$work/approot" --docroot "$root/docroot" \
    -c "$work/approot/wt_config.xml" --http-address 127.0.0.1 --http-port "$ours" \
    > "$work/orvanta.out" 2> "$work/orvanta.err" &
  ours_pid=$!
  pids+=("$ours_pid")
}
start_ours() {
  start_on_free_port ours run_ours
  wait_for answers "http://127.0.0.1:$ours/blog/"
}
# The first visit creates the database with its welcome post; nine more posts are added beside
# it (copies of its texts), and each post gets one comment under its hidden root comment.
start_ours
kill "$ours_pid"
wait "$ours_pid" 2> /dev/null || true
sqlite3 "$work/approot/blog.db" << 'SQL'
with recursive n(i) as (select 1 union all select i + 1 from n where i < 9)
insert into post (version, state, date, title, brief_src, brief_html, body_src, body_html, author_id)
  select 0, 1, julianday('now', '-' || i || ' hours'), 'Post number ' || i, p.brief_src,
         p.brief_html, p.body_src, p.body_html, p.author_id
  from n, (select * from post order by id limit 1) p;
insert into comment (version, date, text_source, text_html, post_id, author_id, parent_id)
  select 0, p.date, '', '', p.id, null, null from post p
  where not exists (select 1 from comment c where c.post_id = p.id and c.parent_id is null);
insert into comment (version, date, text_source, text_html, post_id, author_id, parent_id)
  select 0, julianday('now'), 'A comment of a few words.', '<p>A comment of a few words.</p>',
         c.post_id, (select min(id) from "user"), c.id
  from comment c where c.parent_id is null;
SQL
start_ours

# --- WordPress: MariaDB, PHP-FPM and nginx, each on a socket or port of its own ---------------
mkdir -p "$work/db" "$work/php" "$work/nginx/logs"
mariadb-install-db --no-defaults --datadir="$work/db" --user=root \
  --auth-root-authentication-method=normal > "$work/db-install.log" 2>&1
mariadbd --no-defaults --datadir="$work/db" --socket="$work/db/sock" --skip-networking \
  --user=root --pid-file="$work/db/pid" --log-error="$work/db/error.log" &
pids+=($!)
wait_for mariadb --no-defaults -S "$work/db/sock" -uroot -e 'select 1'
mariadb --no-defaults -S "$work/db/sock" -uroot -e 'create database wordpress'

cp -a /usr/share/wordpress "$work/wp"
cat > "$work/wp/wp-config.php" << PHP
<?php
define('DB_NAME', 'wordpress');
define('DB_USER', 'root');
define('DB_PASSWORD', '');
define('DB_HOST', 'localhost:$work/db/sock');
// The address it is asked on (nginx passes the port), as nginx's port is chosen only later.
define('WP_HOME', 'http://' . (\$_SERVER['HTTP_HOST'] ?? '127.0.0.1'));
define('WP_SITEURL', WP_HOME);
define('WP_CONTENT_DIR', '$work/wp/wp-content');
define('DISABLE_WP_CRON', true);
define('AUTOMATIC_UPDATER_DISABLED', true);
\$table_prefix = 'wp_';
if (!defined('ABSPATH'))
  define('ABSPATH', '$work/wp/');
require_once ABSPATH . 'wp-settings.php';
PHP
# The installation makes "Hello world!" with one comment; nine more posts with one comment each.
cat > "$work/seed.php" << 'PHP'
<?php
define('WP_INSTALLING', true);
require $argv[1] . '/wp-load.php';
require_once ABSPATH . 'wp-admin/includes/upgrade.php';
wp_install('Bench blog', 'admin', 'admin@example.com', true, '', 'bench-password');
for ($i = 1; $i <= 9; $i++) {
  $id = wp_insert_post(['post_title' => "Post number $i", 'post_status' => 'publish',
    'post_content' => '<p>The opening of a post, a sentence or two long.</p>',
    'post_date' => gmdate('Y-m-d H:i:s', time() - $i * 3600)]);
  wp_insert_comment(['comment_post_ID' => $id, 'comment_content' => 'A comment of a few words.',
    'comment_approved' => 1, 'comment_author' => 'reader']);
}
PHP
php "$work/seed.php" "$work/wp" > "$work/seed.log" 2>&1
chmod -R a+rX "$work"

cat > "$work/php/fpm.conf" << FPM
[global]
pid = $work/php/fpm.pid
error_log = $work/php/error.log
daemonize = no
[www]
listen = $work/php/fpm.sock
listen.mode = 0666
pm = static
pm.max_children = $(nproc)
FPM
php-fpm8.2 -R -F -y "$work/php/fpm.conf" &
pids+=($!)

start_nginx() {
  {
    nginx_conf_start
    cat << NGINX
  server {
    listen 127.0.0.1:$theirs;
    root $work/wp;
    index index.php;
    location / { try_files \$uri \$uri/ /index.php?\$args; }
    location ~ \.php\$ {
      fastcgi_pass unix:$work/php/fpm.sock;
      fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
      fastcgi_param QUERY_STRING \$query_string;
      fastcgi_param REQUEST_METHOD \$request_method;
      fastcgi_param CONTENT_TYPE \$content_type;
      fastcgi_param CONTENT_LENGTH \$content_length;
      fastcgi_param SCRIPT_NAME \$fastcgi_script_name;
      fastcgi_param REQUEST_URI \$request_uri;
      fastcgi_param DOCUMENT_URI \$document_uri;
      fastcgi_param DOCUMENT_ROOT \$document_root;
      fastcgi_param SERVER_PROTOCOL \$server_protocol;
      fastcgi_param REMOTE_ADDR \$remote_addr;
      fastcgi_param SERVER_ADDR \$server_addr;
      fastcgi_param SERVER_PORT \$server_port;
      fastcgi_param SERVER_NAME \$server_name;
      fastcgi_param HTTP_HOST \$host:\$server_port;
    }
  }
}
NGINX
  } > "$work/nginx/nginx.conf"
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  pids+=($!)
}
start_on_free_port theirs start_nginx
wait_for answers "http://127.0.0.1:$theirs/"

# --- the runs ---------------------------------------------------------------------------------
check_content() {
  local page
  page=$(curl -s "http://127.0.0.1:$ours/blog/")
  [ "$(grep -o 'Post number' <<< "$page" | wc -l)" -ge 9 ] || { echo "our front page lacks the posts" >&2; exit 1; }
  page=$(curl -s "http://127.0.0.1:$theirs/")
  [ "$(grep -o 'Post number' <<< "$page" | wc -l)" -ge 9 ] || { echo "WordPress's front page lacks the posts" >&2; exit 1; }
}
check_content

# With "serve" WordPress stays up for another benchmark (bench_capacity): its address goes to
# standard output, and everything stops when standard input closes.
if [ "${1:-}" = serve ]; then
  echo "WordPress http://127.0.0.1:$theirs/"
  cat > /dev/null
  exit 0
fi

our_feed=/wt/blog/feed/
their_feed=/?feed=rss2
etag_of() { curl -s -D - -o /dev/null "$1" | tr -d '\r' | awk -F': ' 'tolower($1) == "etag" { print $2 }'; }
our_etag=$(etag_of "http://127.0.0.1:$ours$our_feed")
their_etag=$(etag_of "http://127.0.0.1:$theirs$their_feed")

# Requests per second of one wrk run; a warning on standard error when answers failed.
rate() { # url [header]
  local args=(-t "$wrk_threads" -c "$connections" -d "$duration")
  [ -n "${2:-}" ] && args+=(-H "$2")
  local out
  out=$(wrk "${args[@]}" "$1")
  if grep -q -E 'Non-2xx|Socket errors' <<< "$out" && ! grep -q 'If-None-Match' <<< "${2:-}"; then
    echo "  ($1: $(grep -E 'Non-2xx|Socket errors' <<< "$out" | tr -s ' '))" >&2
  fi
  awk '/Requests\/sec/ { print $2 }' <<< "$out"
}

declare -A ours_rates theirs_rates
rows=(front feed conditional)
for pair in $(seq "$pairs"); do
  for row in "${rows[@]}"; do
    case $row in
      front) a=$(rate "http://127.0.0.1:$ours/blog/"); b=$(rate "http://127.0.0.1:$theirs/") ;;
      feed) a=$(rate "http://127.0.0.1:$ours$our_feed"); b=$(rate "http://127.0.0.1:$theirs$their_feed") ;;
      conditional)
        a=$(rate "http://127.0.0.1:$ours$our_feed" "If-None-Match: $our_etag")
        b=$(rate "http://127.0.0.1:$theirs$their_feed" "If-None-Match: $their_etag") ;;
    esac
    ours_rates[$row]+="$a "
    theirs_rates[$row]+="$b "
    printf 'pair %d %-12s ours %10.0f  WordPress %8.0f  %6.1fx\n' "$pair" "$row" "$a" "$b" \
      "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"
  done
done

echo
printf '%-34s %12s %14s %8s\n' "median of $pairs pairs" "ours req/s" "WordPress req/s" ratio
for row in "${rows[@]}"; do
  a=$(median <<< "${ours_rates[$row]}")
  b=$(median <<< "${theirs_rates[$row]}")
  case $row in
    front) name="front page, new session" ;;
    feed) name="feed" ;;
    conditional) name="feed, If-None-Match (304)" ;;
  esac
  awk -v n="$name" -v a="$a" -v b="$b" 'BEGIN { printf "%-34s %12.0f %14.0f %8.1f\n", n, a, b, a / b }'
done
echo "our server's resident memory at the end: $(ps -o rss= -p "$ours_pid" | awk '{ printf "%.0f MB", $1 / 1024 }')"
