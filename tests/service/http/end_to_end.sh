#!/usr/bin/env bash
# End to end over the service program and curl: a service protects a file,
# looks it up, restores it from its record and from its tags, lists its
# records, downloads the kept original and forgets the record; its key is
# exported and imported on a second service with another data folder, which
# restarts with it and restores the first service's protected file.
#   end_to_end.sh SERVICE_PROGRAM ENGINE_FOLDER
set -euo pipefail
program=$1
engines=$2
base=$(mktemp -d "${MVT_TEST_TMP:-/tmp}/http-end-to-end.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$base"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  for log in "$base"/*/var/lib/Morvantel/logs/service.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# member FILE PATH: a member of a JSON file, "a.b" for nested ones.
member() {
  python3 -c 'import json,sys
v=json.load(open(sys.argv[1]))
for k in sys.argv[2].split("."): v=v[int(k)] if isinstance(v,list) else v[k]
print(json.dumps(v) if not isinstance(v,str) else v, end="")' "$1" "$2"
}

# start NAME: a service in its own sandbox root, serving on a free port.
start() {
  local name=$1 root="$base/$1" port
  port=$(free_port)
  mkdir -p "$root/opt/morvantel" "$root/var/lib/Morvantel"
  cp "$program" "$root/opt/morvantel/morvantel-service"
  for engine in "$engines"/libmorvantel-engine*.so; do ln -s "$engine" "$root/opt/morvantel/$(basename "$engine")"; done
  printf '{"port":%s,"drive_letter":"","check_updates":false}\n' "$port" >"$root/var/lib/Morvantel/settings.json"
  MORVANTEL_ROOT="$root" "$root/opt/morvantel/morvantel-service" console >"$root/console.txt" 2>&1 &
  pids+=($!)
  eval "${name}_port=$port ${name}_data=$root/var/lib/Morvantel"
  local data="$root/var/lib/Morvantel"
  for _ in $(seq 1 400); do
    if [ -f "$data/certificates/morvantel-authority.crt" ] &&
      curl -s -o /dev/null --cacert "$data/certificates/morvantel-authority.crt" "https://localhost:$port/v1/health"; then
      return 0
    fi
    sleep 0.05
  done
  fail "the service $name does not answer"
}

# call NAME OUT METHOD PATH [curl arguments...]: the status of the answer,
# its body in OUT and its headers in OUT.headers. TOKEN replaces the
# administration token.
call() {
  local name=$1 out=$2 method=$3 path=$4
  shift 4
  local port_var="${name}_port" data_var="${name}_data"
  local data=${!data_var}
  curl -sS --cacert "$data/certificates/morvantel-authority.crt" -X "$method" -o "$out" -D "$out.headers" \
    -w '%{http_code}' -H "X-Morvantel-Admin: ${TOKEN-$(cat "$data/admin.token")}" "$@" "https://localhost:${!port_var}$path"
}

header() { grep -i "^$2:" "$1.headers" | head -n 1 | cut -d' ' -f2- | tr -d '\r'; }

expect() { [ "$1" = "$2" ] || fail "$3: got '$1', expected '$2'"; }

cd "$base"
cat >letter.txt <<'TEXT'
Dear Ms Claire Dubois,
your appointment is confirmed. Please call us at +33 1 42 68 53 00
or write to claire.dubois@example.org.
IBAN for the refund: FR76 3000 6000 0112 3456 7890 189
TEXT

start first

# Protect, with a record.
expect "$(call first protected.txt POST '/v1/anonymize?name=letter.txt&source=web' --data-binary @letter.txt)" 200 protect
grep -q 'claire.dubois@example.org' protected.txt && fail "the protected file holds the e-mail address"
grep -q 'FR76 3000' protected.txt && fail "the protected file holds the IBAN"
record=$(header protected.txt X-Morvantel-record)
[ "$record" -gt 0 ] || fail "no record: $record"
protected_name=$(header protected.txt X-Morvantel-Name)

# Look it up by its digest, upper-case as a client may send it.
digest=$(sha256sum protected.txt | cut -d' ' -f1 | tr a-f A-F)
expect "$(call first lookup.json GET "/v1/lookup?sha256=$digest")" 200 lookup
expect "$(member lookup.json known)" true "lookup known"
expect "$(member lookup.json record)" "$record" "lookup record"
expect "$(member lookup.json exact)" true "lookup exact"

# Restore from its record, then an edited copy from its tags.
expect "$(call first restored.txt POST "/v1/restore?name=$protected_name" --data-binary @protected.txt)" 200 "restore"
cmp -s restored.txt letter.txt || fail "the restore from the record differs from the original"
expect "$(header restored.txt X-Morvantel-restored)" original "restored from"
expect "$(header restored.txt X-Morvantel-Name)" letter.txt "restored name"
{ cat protected.txt; echo "A line added later."; } >edited.txt
{ cat letter.txt; echo "A line added later."; } >edited-original.txt
expect "$(call first from-tags.txt POST "/v1/restore?name=$protected_name" --data-binary @edited.txt)" 200 "restore from tags"
cmp -s from-tags.txt edited-original.txt || fail "the restore from the tags differs from the original"
expect "$(header from-tags.txt X-Morvantel-restored)" tags "restored from"

# The records: listed, the original downloaded, the record forgotten.
expect "$(call first records.json GET /v1/records)" 200 records
expect "$(member records.json total)" 1 "records total"
expect "$(member records.json records.0.id)" "$record" "listed record"
expect "$(member records.json records.0.source)" web "listed source"
expect "$(call first original.txt GET "/v1/records/$record/original")" 200 "original"
cmp -s original.txt letter.txt || fail "the kept original differs"
expect "$(TOKEN=wrong call first none.json GET /v1/records)" 401 "records without the token"
expect "$(call first forget.json DELETE "/v1/records/$record")" 200 forget
expect "$(call first forget.json DELETE "/v1/records/$record")" 404 "forget again"
expect "$(call first records.json GET /v1/records)" 200 records
expect "$(member records.json total)" 0 "records after forgetting"
expect "$(call first lookup.json GET "/v1/lookup?sha256=$digest")" 200 lookup
expect "$(member lookup.json known)" false "lookup after forgetting"
expect "$(member lookup.json forgotten.reason)" forgotten "forgotten reason"

# The settings never show a proxy password.
expect "$(call first settings.json PUT /v1/settings -H 'Content-Type: application/json' \
  --data '{"proxy":"http://user:s3cret-word@127.0.0.1:3128"}')" 200 "settings put"
expect "$(member settings.json restart)" true "a new proxy restarts"
for _ in $(seq 1 200); do
  status=$(call first settings.json GET /v1/settings 2>/dev/null || true)
  [ "$status" = 200 ] && break
  sleep 0.05
done
expect "$(member settings.json proxy)" 'http://user:********@127.0.0.1:3128' "shown proxy"
grep -q 's3cret-word' settings.json "$first_data/settings.json" && fail "the proxy password is shown or stored in clear"

# The key goes to a second service with another data folder.
expect "$(call first exported.json POST /v1/key/export -H 'Content-Type: application/json' \
  --data '{"passphrase":"correct horse battery"}')" 200 "key export"
expect "$(call first info.json GET /v1/info)" 200 info
fingerprint=$(member info.json key_fingerprint)
python3 -c 'import json,sys; print(json.dumps({"key": json.load(open(sys.argv[1]))["key"], "passphrase": "correct horse battery"}))' \
  exported.json >import.json

start second
expect "$(call second info.json GET /v1/info)" 200 info
[ "$(member info.json key_fingerprint)" != "$fingerprint" ] || fail "two installations share a key"
expect "$(call second wrong.json POST /v1/key/import -H 'Content-Type: application/json' \
  --data '{"key":"{}","passphrase":"correct horse battery"}')" 422 "import of a bad export"
expect "$(member wrong.json code)" import_failed "bad export code"
expect "$(call second imported.json POST /v1/key/import -H 'Content-Type: application/json' --data @import.json)" 200 "key import"
restarted=no
for _ in $(seq 1 400); do
  if [ "$(call second info.json GET /v1/info 2>/dev/null || true)" = 200 ] &&
    [ "$(member info.json key_fingerprint)" = "$fingerprint" ]; then
    restarted=yes
    break
  fi
  sleep 0.05
done
expect "$restarted" yes "the second service restarts with the imported key"
[ -e "$second_data/keys/master.key.previous" ] && fail "the replaced key is still kept after a good start"
grep -q 'keys: the imported master key is in use' "$second_data/logs/service.log" || fail "no log line of the new key"

# The second service gives back what the first protected.
expect "$(call second there.txt POST "/v1/restore?name=$protected_name" --data-binary @protected.txt)" 200 "restore there"
cmp -s there.txt letter.txt || fail "the second service's restore differs from the original"
expect "$(header there.txt X-Morvantel-restored)" tags "restored there from"
echo "end to end: passed"
