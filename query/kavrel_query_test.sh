#!/usr/bin/env bash
# kavrel-query end to end: every command, its output, errors and exit
# statuses, on the sample database and on a small one with odd lines.
#
#   query/kavrel_query_test.sh KAVREL_QUERY SAMPLE_DIR
set -uo pipefail
query=$(realpath "$1")
sample=$(realpath "$2")/cidr_ru_master_index.db
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
failures=0

# check NAME EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_STDERR_PATTERN -- ARGS...
# (an empty pattern: nothing on standard error)
check() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  local actual_out actual_status
  actual_out=$("$query" "$@" 2>"$work/err")
  actual_status=$?
  local err_ok=true
  if [ -z "$err" ]; then
    [ -s "$work/err" ] && err_ok=false
  else
    grep -q -E -- "$err" "$work/err" || err_ok=false
  fi
  if [ "$actual_status" != "$status" ] || [ "$actual_out" != "$out" ] ||
     ! $err_ok; then
    echo "FAIL: $name"
    echo "  status $actual_status (want $status)"
    echo "  stdout: $actual_out"
    echo "  want:   $out"
    echo "  stderr: $(cat "$work/err") (want /$err/)"
    failures=$((failures + 1))
  fi
}

# A windows-1251 database with overlapping, adjacent and broken ranges.
line() { printf '1\t2\t%s\tRU\t%s\t%s\t%s\t0\t0\r\n' "$@"; }
{
  line "10.0.0.0 - 10.0.0.255" "Town" "Area" "Zone"
  line "10.0.0.128 - 10.0.1.3" "Town" "Area" "Zone"
  line "10.0.1.4 - 10.0.1.7" "Город" "Область" "Zone"
  line "9.0.0.9 - 9.0.0.1" "Town" "Area" "Zone"
  line "" "Empty" "Area" "South"
} | iconv -f UTF-8 -t CP1251 >"$work/odd.db"
odd=(--database "$work/odd.db")

check "lists" 0 $'Empty\nTown\nГород' '' -- "${odd[@]}" lists cities
check "lists of the sample" 0 "$(printf '%s\n' 'Дальневосточный федеральный округ' \
  'Приволжский федеральный округ' 'Северо-Западный федеральный округ' \
  'Северо-Кавказский федеральный округ' 'Сибирский федеральный округ' \
  'Уральский федеральный округ' 'Центральный федеральный округ' \
  'Южный федеральный округ')" '' -- --database "$sample" lists districts
check "ranges" 0 $'10.0.0.0-10.0.0.255\n10.0.0.128-10.0.1.3\n9.0.0.9-9.0.0.1' '' \
  -- "${odd[@]}" ranges --city Town
check "merged, with the range left out" 0 '10.0.0.0-10.0.1.7' \
  "left out 1 range that the count cannot read; the first: '9.0.0.9-9.0.0.1' is not a valid address range" \
  -- "${odd[@]}" ranges --district Zone --format merged
check "cidr" 0 $'10.0.0.0/24\n10.0.1.0/29' 'left out 1 range' \
  -- "${odd[@]}" ranges --district Zone --format cidr
check "ipset" 0 $'create blocked hash:net family inet maxelem 4294967295 -exist\ncreate blocked-new hash:net family inet maxelem 4294967295 -exist\nflush blocked-new\nadd blocked-new 10.0.1.4/30\nswap blocked-new blocked\ndestroy blocked-new' '' \
  -- "${odd[@]}" ranges --city Город --format ipset --set-name blocked
check "nginx" 0 $'geo $kavrel_south {\n    default 0;\n    10.0.1.4/30 ru;\n}' '' \
  -- "${odd[@]}" ranges --region Область --format nginx --value ru --set-name south
check "nginx-lines" 0 '10.0.1.4/30 ru;' '' \
  -- "${odd[@]}" ranges --region Область --format nginx-lines --value ru
check "csv" 0 $'start,end,range,district,region,city\n10.0.1.4,10.0.1.7,10.0.1.4-10.0.1.7,Zone,Область,Город' '' \
  -- "${odd[@]}" ranges --city Город --format csv
check "json" 0 $'[\n{"start":null,"end":null,"range":"","district":"South","region":"Area","city":"Empty"}\n]' '' \
  -- "${odd[@]}" ranges --district South --format json
check "totals" 1 $'ranges: 3\naddresses: 388\nmerged_ranges: 1\ndistinct_addresses: 260\ncidr_blocks: 2\nskipped_ranges: 1' \
  "'9.0.0.9-9.0.0.1' is not a valid address range" -- "${odd[@]}" totals --city Town
check "totals as JSON" 0 '{"ranges":1,"addresses":4,"merged_ranges":1,"distinct_addresses":4,"cidr_blocks":1,"skipped_ranges":0,"error":null}' \
  '' -- "${odd[@]}" totals --city Город --json
check "lookup" 1 $'10.0.0.200\tZone\tArea\tTown\t10.0.0.0-10.0.0.255\n10.0.0.200\tZone\tArea\tTown\t10.0.0.128-10.0.1.3\n8.8.8.8\tnot found' \
  '"x.y" is not an IPv4 or IPv6 address' -- "${odd[@]}" lookup 10.0.0.200 x.y 8.8.8.8
check "lookup --best: the smallest range, the broken one said" 0 \
  $'10.0.0.200\tZone\tArea\tTown\t10.0.0.128-10.0.1.3\n10.0.0.5\tZone\tArea\tTown\t10.0.0.0-10.0.0.255' \
  "left out 2 ranges that the count cannot read; the first: '' is not" \
  -- "${odd[@]}" lookup --best 10.0.0.200 10.0.0.5
check "lookup from standard input, as JSON" 0 \
  '{"address":"10.0.1.5","found":true,"records":[{"district":"Zone","region":"Область","city":"Город","range":"10.0.1.4-10.0.1.7"}]}' \
  '' -- "${odd[@]}" lookup --json <<<"10.0.1.5"
check "lookup skips a byte-order mark and blank lines" 0 \
  $'10.0.1.5\tZone\tОбласть\tГород\t10.0.1.4-10.0.1.7\n8.8.8.8\tnot found' '' \
  -- "${odd[@]}" lookup < <(printf '\xEF\xBB\xBF10.0.1.5\r\n\r\n  \n8.8.8.8\n\n')
check "lookup escapes control bytes" 1 '' \
  '^kavrel-query: "\\x1B\[31mred" is not an IPv4 or IPv6 address$' \
  -- "${odd[@]}" lookup < <(printf '\x1B[31mred\n')
check "lookup cuts a long line in its message" 1 '' \
  "^kavrel-query: \"$(printf '7%.0s' $(seq 100))…\" is not an IPv4 or IPv6 address\$" \
  -- "${odd[@]}" lookup < <(head -c 50000000 /dev/zero | tr '\0' 7)
check "no such value" 1 '' 'No region "Nowhere" in the database' \
  -- "${odd[@]}" ranges --region Nowhere
check "a bad set name" 2 '' 'Invalid set name "a;b"' \
  -- "${odd[@]}" ranges --city Town --format nft --set-name 'a;b'
check "no database" 1 '' "Cannot open file \"$work/none.db\". No such file or directory" \
  -- --database "$work/none.db" lists cities
check "no place" 2 '' 'At least 1 option' -- "${odd[@]}" ranges --format cidr
check "two options narrow each other" 0 '10.0.1.4-10.0.1.7' '' \
  -- "${odd[@]}" ranges --city Город --city Town --region Область
check "an exception" 0 $'10.0.0.0-10.0.0.255\n10.0.0.128-10.0.1.3\n9.0.0.9-9.0.0.1' '' \
  -- "${odd[@]}" ranges --district Zone --except-city Город
check "totals of two places, less an exception" 0 \
  '{"ranges":1,"addresses":4,"merged_ranges":1,"distinct_addresses":4,"cidr_blocks":1,"skipped_ranges":0,"error":null}' \
  '' -- "${odd[@]}" totals --city Город --city Empty --except-region Area --json
check "a value in another case" 1 '' 'No city "город" in the database. Did you mean "Город"\?' \
  -- "${odd[@]}" ranges --city город
check "ё for е, other blanks" 1 '' 'No city "вышний  волочек" in the database. Did you mean "Вышний Волочёк"\?' \
  -- --database "$sample" ranges --city 'вышний  волочек'
check "an exception not in its list" 1 '' '^kavrel-query: No region "Nowhere" in the database$' \
  -- "${odd[@]}" ranges --city Town --except-region Nowhere
check "an unknown format" 2 '' 'xml not in' -- "${odd[@]}" ranges --city a --format xml
check "no command" 2 '' 'A subcommand is required' -- "${odd[@]}"
check "version" 0 "kavrel-query $("$query" --version | cut -d' ' -f2)" '' -- --version
"$query" --help | grep -q 'lookup' || { echo "FAIL: --help"; failures=$((failures + 1)); }
check "a bad nginx value" 2 '' 'Invalid nginx value "a b"' \
  -- "${odd[@]}" ranges --city Town --format nginx --value 'a b'

# Output that cannot be written is an error with the system's reason, for
# every command: a full disk (/dev/full) and a closed standard output.
for command in "lists cities" "ranges --district Zone --format cidr" \
               "ranges --city Town --format json" "totals --city Город" \
               "lookup 10.0.0.1" "--help" "--version"; do
  for target in full closed; do
    # shellcheck disable=SC2086 # the command's words
    if [ "$target" = full ]; then
      "$query" "${odd[@]}" $command >/dev/full 2>"$work/err"
    else
      "$query" "${odd[@]}" $command >&- 2>"$work/err"
    fi
    status=$?
    want="kavrel-query: cannot write standard output: $([ "$target" = full ] &&
      echo 'No space left on device' || echo 'Bad file descriptor')"
    if [ "$status" != 1 ] || [ "$(cat "$work/err")" != "$want" ]; then
      echo "FAIL: $command to a $target output: status $status, stderr: $(cat "$work/err")"
      failures=$((failures + 1))
    fi
  done
done
# A large output stops at the first write that fails, whole lines or not.
"$query" --database "$sample" ranges --district 'Центральный федеральный округ' \
  --format cidr >/dev/full 2>"$work/err"
[ $? = 1 ] && grep -q 'No space left on device' "$work/err" ||
  { echo "FAIL: a large output to a full disk"; failures=$((failures + 1)); }

# The nft set holds the merged ranges: read back by Python's ipaddress, it
# holds exactly the addresses of the CIDR blocks.
district='Центральный федеральный округ'
"$query" --database "$sample" ranges --district "$district" --format nft >"$work/set.nft"
"$query" --database "$sample" ranges --district "$district" --format cidr >"$work/blocks"
python3 - "$work/set.nft" "$work/blocks" <<'PYTHON' || failures=$((failures + 1))
import ipaddress, re, sys
elements = re.search(r"^add element inet \S+ \S+ \{\n(.*?)^\}", open(sys.argv[1]).read(), re.S | re.M).group(1)
from_set = []
for element in re.findall(r"^\t(\S+),$", elements, re.M):
    first, _, last = element.partition("-")
    from_set += ipaddress.summarize_address_range(
        ipaddress.IPv4Address(first), ipaddress.IPv4Address(last or first))
from_blocks = [ipaddress.IPv4Network(line) for line in open(sys.argv[2]).read().split()]
if not from_blocks or list(ipaddress.collapse_addresses(from_set)) != from_blocks:
    print("FAIL: the nft set and the CIDR blocks differ")
    sys.exit(1)
PYTHON

# export: the nginx geo block, which nginx itself accepts where it is
# installed, written whole or not at all.
check "export to nginx geo" 0 '' "left out 2 ranges that the count cannot read" \
  -- "${odd[@]}" export --format nginx-geo --output "$work/geo.conf"
[ "$(grep -c '"' "$work/geo.conf")" = 2 ] && grep -q '^    10.0.1.4-10.0.1.7 "Город";$' "$work/geo.conf" ||
  { echo "FAIL: the nginx geo block: $(cat "$work/geo.conf")"; failures=$((failures + 1)); }
if command -v nginx >/dev/null || [ -x /usr/sbin/nginx ]; then
  "$query" --database "$sample" export --format nginx-geo --output "$work/geo.conf"
  mkdir -p "$work/nginx/logs"
  printf 'pid %s/nginx.pid;\nerror_log stderr;\nevents {}\nhttp { include %s; access_log off; }\n' \
    "$work/nginx" "$work/geo.conf" >"$work/nginx/nginx.conf"
  PATH=$PATH:/usr/sbin nginx -t -q -p "$work/nginx" -e stderr -c "$work/nginx/nginx.conf" 2>"$work/err" ||
    { echo "FAIL: nginx -t: $(cat "$work/err")"; failures=$((failures + 1)); }
  # A pick's geo block, saved into conf.d as it is, beside the export.
  mkdir -p "$work/nginx/conf.d"
  "$query" --database "$sample" ranges --district "$district" --format nginx \
    >"$work/nginx/conf.d/pick.conf"
  "$query" --database "$sample" ranges --city Москва --format nginx --set-name moscow \
    >"$work/nginx/conf.d/city.conf"
  # A pick of both families: IPv6 prefixes in the same geo block.
  printf '1\t2\t10.0.0.0 - 10.0.0.9\tRU\tTown\tArea\tZone\n1\t2\t2001:db8:: - 2001:db8::1:ff\tRU\tTown\tArea\tZone\n' \
    >"$work/dual.db"
  "$query" --database "$work/dual.db" ranges --district Zone --format nginx --set-name dual \
    >"$work/nginx/conf.d/dual.conf"
  grep -q '^    2001:db8::1:0/120 1;$' "$work/nginx/conf.d/dual.conf" ||
    { echo "FAIL: no IPv6 prefix in the geo block: $(cat "$work/nginx/conf.d/dual.conf")"; failures=$((failures + 1)); }
  printf 'pid %s/nginx.pid;\nerror_log stderr;\nevents {}\nhttp { include %s/*.conf; access_log off; }\n' \
    "$work/nginx" "$work/nginx/conf.d" >"$work/nginx/picks.conf"
  PATH=$PATH:/usr/sbin nginx -t -q -p "$work/nginx" -e stderr -c "$work/nginx/picks.conf" 2>"$work/err" ||
    { echo "FAIL: nginx -t on the picks' geo blocks: $(cat "$work/err")"; failures=$((failures + 1)); }
  # The whole database of both families as nginx-geo: prefixes, which
  # nginx takes, and a request over ::1 gets the loopback's city.
  printf '1\t2\t::1 - ::1\tRU\tLoopback\tArea\tZone\n1\t2\t127.0.0.0 - 127.0.0.255\tRU\tLocal\tArea\tZone\n' \
    >>"$work/dual.db"
  mkdir -p "$work/geo6/logs"
  "$query" --database "$work/dual.db" export --format nginx-geo --output "$work/geo6/geo.conf"
  port=$((20000 + RANDOM % 20000))
  printf 'pid %s/nginx.pid;\nerror_log stderr;\nevents {}\nhttp { include %s/geo.conf; access_log off;
client_body_temp_path %s; proxy_temp_path %s; fastcgi_temp_path %s; uwsgi_temp_path %s; scgi_temp_path %s;
server { listen [::1]:%s; listen 127.0.0.1:%s; location / { return 200 "$kavrel_city\\n"; } } }\n' \
    "$work/geo6" "$work/geo6" "$work/geo6" "$work/geo6" "$work/geo6" "$work/geo6" "$work/geo6" "$port" "$port" \
    >"$work/geo6/nginx.conf"
  PATH=$PATH:/usr/sbin nginx -t -q -p "$work/geo6" -e stderr -c "$work/geo6/nginx.conf" 2>"$work/err" ||
    { echo "FAIL: nginx -t of a geo block of both families: $(cat "$work/err")"; failures=$((failures + 1)); }
  if command -v curl >/dev/null && PATH=$PATH:/usr/sbin nginx -p "$work/geo6" -e stderr -c "$work/geo6/nginx.conf" 2>"$work/err"; then
    for _ in $(seq 100); do curl -s "http://127.0.0.1:$port/" >/dev/null && break; sleep 0.1; done
    answers="$(curl -s -g "http://[::1]:$port/") $(curl -s "http://127.0.0.1:$port/")"
    kill "$(cat "$work/geo6/nginx.pid")"
    [ "$answers" = "Loopback Local" ] ||
      { echo "FAIL: nginx geo over ::1 and 127.0.0.1: $answers"; failures=$((failures + 1)); }
  else
    echo "SKIP: nginx geo over ::1 (no curl, or nginx cannot listen on ::1: $(head -c 200 "$work/err"))"
  fi
  # A city of 2,500 Cyrillic letters (5,000 bytes), longer than nginx reads
  # a word: cut, said so, and nginx takes the block.
  long_city=$(printf 'Ж%.0s' $(seq 2500))
  printf '1\t2\t10.0.0.0 - 10.0.0.9\tRU\t%s\tArea\tZone\n' "$long_city" >"$work/long.db"
  "$query" --database "$work/long.db" export --format nginx-geo --output "$work/geo.conf" \
    2>"$work/err"
  grep -q 'of "Area", "Zone" is longer than nginx reads: cut to 4000 bytes' "$work/err" ||
    { echo "FAIL: no warning of the cut name: $(cat "$work/err")"; failures=$((failures + 1)); }
  PATH=$PATH:/usr/sbin nginx -t -q -p "$work/nginx" -e stderr -c "$work/nginx/nginx.conf" 2>"$work/err" ||
    { echo "FAIL: nginx -t of a long name: $(cut -c1-300 "$work/err")"; failures=$((failures + 1)); }
else
  echo "SKIP: nginx -t (nginx is not installed)"
fi
# export --format mmdb of the sample with IPv6 lines added (the places of
# some of its lines), served by nginx's geoip2 module where it installs:
# its answers, for addresses of both families, are lookup --best's.
geoip2=/usr/lib/nginx/modules/ngx_http_geoip2_module.so
if [ -f "$geoip2" ] && command -v curl >/dev/null &&
  { command -v nginx >/dev/null || [ -x /usr/sbin/nginx ]; }; then
  mkdir -p "$work/geoip2/logs"
  dual="$work/dual-sample.db"
  { cat "$sample"
    awk -F'\t' -v OFS='\t' 'NR % 500 == 7 { n++; $1 = 0; $2 = 0; $3 = "2a00:" n "::/32"; print }' "$sample" |
      awk -F'\t' -v OFS='\t' '{ split($3, p, "/"); $3 = p[1] " - " substr(p[1], 1, length(p[1]) - 1) "ffff:ffff:ffff:ffff:ffff:ffff"; print }'
  } >"$dual"
  "$query" --database "$dual" export --format mmdb --output "$work/geoip2/places.mmdb"
  d="$work/geoip2"
  cat >"$d/nginx.conf" <<CONF
load_module $geoip2;
pid $d/nginx.pid;
error_log stderr;
events {}
http {
  access_log off;
  client_body_temp_path $d; proxy_temp_path $d; fastcgi_temp_path $d;
  uwsgi_temp_path $d; scgi_temp_path $d;
  geoip2 $d/places.mmdb {
    \$kavrel_city default=- source=\$arg_ip city names ru;
    \$kavrel_region default=- source=\$arg_ip subdivisions 0 names ru;
    \$kavrel_district default=- source=\$arg_ip federal_district names ru;
    \$geoip2_city_name default=unknown source=\$arg_ip city names en;
  }
  server {
    listen unix:$d/nginx.sock;
    location / { return 200 "\$arg_ip\t\$kavrel_district\t\$kavrel_region\t\$kavrel_city\t\$geoip2_city_name\n"; }
  }
}
CONF
  if PATH=$PATH:/usr/sbin nginx -p "$d" -e stderr -c "$d/nginx.conf" 2>"$work/err"; then
    for _ in $(seq 300); do [ -S "$d/nginx.sock" ] && break; sleep 0.2; done
    addresses=$(cut -f3 "$dual" | awk -F' - ' 'NR % 97 == 1 || /:/ { print $1 }' | head -30;
      cut -f3 "$dual" | grep : | sed 's/:: -.*/:5::7/'; echo 8.8.8.8; echo 2001:db9::1)
    for address in $addresses; do
      curl -s --unix-socket "$d/nginx.sock" "http://kavrel/?ip=$address"
    done >"$d/nginx.out"
    "$query" --database "$dual" lookup --best $addresses |
      awk -F'\t' -v OFS='\t' '$2 == "not found" { print $1, "-", "-", "-"; next } { print $1, $2, $3, $4 }' >"$d/best.out"
    kill "$(cat "$d/nginx.pid")"
    # The English name, as standard configs ask for it: in Latin letters
    # wherever there is a city, the default where there is none.
    awk -F'\t' '($4 == "-") != ($5 == "unknown") || $5 !~ /^[ -~]+$/ { bad = 1 } END { exit bad }' \
      "$d/nginx.out" || { echo "FAIL: nginx geoip2's English names: $(head -3 "$d/nginx.out")"; failures=$((failures + 1)); }
    cut -f1-4 "$d/nginx.out" >"$d/nginx.ru"
    mv "$d/nginx.ru" "$d/nginx.out"
    [ "$(wc -l <"$d/best.out")" -gt 20 ] && cmp -s "$d/nginx.out" "$d/best.out" ||
      { echo "FAIL: nginx geoip2 and lookup --best differ: $(diff "$d/nginx.out" "$d/best.out" | head -5)"; failures=$((failures + 1)); }
  else
    echo "FAIL: nginx with geoip2 did not start: $(cat "$work/err")"; failures=$((failures + 1))
  fi
else
  echo "SKIP: nginx geoip2 (nginx, its geoip2 module or curl is not installed)"
fi
cp "$work/geo.conf" "$work/geo.before"
"$query" --database "$sample" export --format nginx-geo --output "$work/no/such/dir/geo.conf" 2>"$work/err"
[ $? = 1 ] && grep -q 'Cannot write ".*geo.conf": No such file or directory' "$work/err" ||
  { echo "FAIL: export to a folder that is not there: $(cat "$work/err")"; failures=$((failures + 1)); }
"$query" --database "$sample" export --format nginx-geo --output /dev/full 2>"$work/err"
[ $? = 1 ] && [ -c /dev/full ] ||
  { echo "FAIL: export to /dev/full"; failures=$((failures + 1)); }

# annotate --anywhere: each line as it came (CRLF, bytes that are not
# UTF-8), a tab and the place of its first address standing alone, by the
# smallest range that holds it. A CR alone ends a line too, and the tail of
# an IPv6 address, a URL's host and a key's value are none.
printf '%s\r\n' 'no address here' >"$work/log"
printf '%s\n' '10.0.0.200 then 10.0.1.5' 'GET http://10.0.1.5:80/?ip=10.0.0.200 10.0.1.5' \
  $'\xff\xfe 8.8.8.8' >>"$work/log"
printf '%s\r' 'from 2001:db8::10.0.0.200' 'from 10.0.0.200' >>"$work/log"
printf 'last 10.0.0.5' >>"$work/log"
{
  printf 'no address here\t-\t-\t-\r\n'
  printf '10.0.0.200 then 10.0.1.5\tZone\tArea\tTown\n'
  printf 'GET http://10.0.1.5:80/?ip=10.0.0.200 10.0.1.5\tZone\tОбласть\tГород\n'
  printf '\xff\xfe 8.8.8.8\t-\t-\t-\n'
  printf 'from 2001:db8::10.0.0.200\t-\t-\t-\r'
  printf 'from 10.0.0.200\tZone\tArea\tTown\r'
  printf 'last 10.0.0.5\tZone\tArea\tTown'
} >"$work/log.want"
"$query" "${odd[@]}" annotate --anywhere <"$work/log" >"$work/log.out" 2>"$work/err"
cmp -s "$work/log.out" "$work/log.want" && grep -q "left out 2 ranges" "$work/err" ||
  { echo "FAIL: annotate: $(od -c "$work/log.out" | head -20)"; failures=$((failures + 1)); }
# An access log: the client is the first field, of either family, whatever
# the browser's version or the URL hold; behind a proxy, the last field's
# list gives the client, past the private addresses (::1, fe80::/10 and
# fc00::/7 too) with --skip-private.
printf '1\t2\t203.0.113.0 - 203.0.113.255\tRU\tTown\tArea\tZone\n1\t2\t198.51.100.0 - 198.51.100.255\tRU\tГород\tОбласть\tZone\n1\t2\t2a02:6b8:: - 2a02:6b8:ffff:ffff:ffff:ffff:ffff:ffff\tRU\tПорт\tКрай\tZone\n' \
  >"$work/public.db"
ua='"Mozilla/5.0 (X11; Linux x86_64) Chrome/124.0.0.0 Safari/537.36"'
{
  printf '%s\n' "203.0.113.9 - - [16/Dec/2026:10:00:00 +0000] \"GET /?ip=198.51.100.5 HTTP/1.1\" 200 512 \"-\" $ua \"198.51.100.5\""
  printf '%s\n' "2a02:6b8::1 - - [16/Dec/2026:10:00:01 +0000] \"GET /?ip=203.0.113.1 HTTP/1.1\" 200 512 \"-\" $ua \"-\""
  printf '%s\n' "10.0.0.7 - - [16/Dec/2026:10:00:02 +0000] \"GET / HTTP/1.1\" 200 512 \"-\" $ua \"192.168.0.9, 198.51.100.5\""
  printf '%s\n' "2001:db8::1 - - [16/Dec/2026:10:00:03 +0000] \"GET / HTTP/1.1\" 200 512 \"-\" $ua \"fd00::1, fe80::2, 2a02:6b8::5\""
} >"$work/access.log"
"$query" --database "$work/public.db" annotate <"$work/access.log" | cut -f2- >"$work/out"
printf 'Zone\tArea\tTown\nZone\tКрай\tПорт\n-\t-\t-\n-\t-\t-\n' | cmp -s - "$work/out" ||
  { echo "FAIL: annotate an access log: $(cat "$work/out")"; failures=$((failures + 1)); }
"$query" --database "$work/public.db" annotate --field -1 --skip-private <"$work/access.log" |
  cut -f2- >"$work/out"
printf 'Zone\tОбласть\tГород\n-\t-\t-\nZone\tОбласть\tГород\nZone\tКрай\tПорт\n' | cmp -s - "$work/out" ||
  { echo "FAIL: annotate --field -1 --skip-private: $(cat "$work/out")"; failures=$((failures + 1)); }
check "annotate --field" 0 $'10.0.0.200 10.0.1.5\tZone\tОбласть\tГород\nx\t-\t-\t-' "left out" \
  -- "${odd[@]}" annotate --field 2 < <(printf '10.0.0.200 10.0.1.5\nx\n')
check "annotate --json" 0 \
  $'{"line":"10.0.1.5 a","address":"10.0.1.5","district":"Zone","region":"Область","city":"Город"}\n{"line":"\xef\xbf\xbd","address":null,"district":null,"region":null,"city":null}' \
  "left out" -- "${odd[@]}" annotate --json < <(printf '10.0.1.5 a\n\xff\n')
for value in 0 x 1.5; do
  check "annotate --field $value" 2 '' '^--field: expected a number other than 0$' \
    -- "${odd[@]}" annotate --field "$value" </dev/null
done
check "annotate --field with --anywhere" 2 '' 'excludes' \
  -- "${odd[@]}" annotate --field 2 --anywhere </dev/null
# A line of 10 MB, its address at the end.
{ head -c 10000000 /dev/zero | tr '\0' x; printf ' 10.0.1.5\n'; } >"$work/long"
{ head -c 10000000 /dev/zero | tr '\0' x; printf ' 10.0.1.5\tZone\tОбласть\tГород\n'; } >"$work/long.want"
"$query" "${odd[@]}" annotate --field -1 <"$work/long" 2>/dev/null >"$work/long.out"
cmp -s "$work/long.out" "$work/long.want" ||
  { echo "FAIL: annotate a line of 10 MB: $(tail -c 60 "$work/long.out")"; failures=$((failures + 1)); }

# The default database is the one in the current directory.
(cd "$(dirname "$sample")" && "$query" lists regions | grep -qx 'Москва') ||
  { echo "FAIL: the default database"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "PASS: kavrel-query" || exit 1
