#!/bin/sh
# Soak run: one agent with three connections to a host simulator that echoes
# every record, and on each connection a client that reconnects every few
# seconds. Prints, once a minute: the agent's open descriptors, its threads,
# the thread stacks it maps, its resident memory and the records relayed
# (sent and echoed back) in that minute. At the end it judges the run:
#  - every client session that ended got each of its records back once and
#    in order (none missing, duplicated, reordered or corrupt);
#  - resident memory over the last two thirds of the run grows by no more
#    than SOAK_KB_POR_MINUTO (default 16) KB a minute: the least-squares
#    slope of those minutes. 16 KB a minute is under 1 MB an hour, and
#    under a tenth of what one thread stack left behind every few sessions
#    cost (about 200 KB a minute with this load); a heap that has reached
#    its working size after the first third stays well below it.
#    Not judged on sanitizer builds, whose allocators hold freed memory in
#    quarantine (their leak check at exit judges those runs);
#  - the agent reported nothing under a sanitizer and did not end early.
# Exit status 1 with "FAILED: ..." when one of them does not hold.
#
#   bench/soak.sh BUILD_DIR [MINUTES]      (default 10 minutes, at least 3)
#
# Run it on a release build for the memory figure (60 minutes), on an
# AddressSanitizer build (./test.sh asan's build/asan) for the leak check at
# exit and on a ThreadSanitizer build (build/tsan) for races.
set -eu
build=$(cd "${1:?usage: bench/soak.sh BUILD_DIR [MINUTES]}" && pwd)
minutos=${2:-10}
[ "$minutos" -ge 3 ] || { echo "at least 3 minutes" >&2; exit 2; }
limite_kb=${SOAK_KB_POR_MINUTO:-16}
sanitizado=0
grep -qE '^TRAMEX_(ASAN|TSAN):BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && sanitizado=1
fallas=""
conexiones=3
raiz=$(mktemp -d /tmp/soak-XXXXXX)
# At the end: the client loops see the stop file, then every process started
# here (and a client a loop is running) is stopped.
para_todo() {
  [ -d "$raiz" ] || return 0
  : > "$raiz/fin"
  for p in $(cat "$raiz"/pids 2>/dev/null); do
    pkill -TERM -P "$p" 2>/dev/null || true
    kill -TERM "$p" 2>/dev/null || true
  done
}
trap para_todo EXIT
: > "$raiz/pids"
mkdir -p "$raiz/bin" "$raiz/log" "$raiz/data" "$raiz/stats"
cp "$build/Tramex" "$raiz/bin/Tramex"
fuente=$(cd "$(dirname "$0")/.." && pwd)
export TSAN_OPTIONS="${TSAN_OPTIONS:-} suppressions=$fuente/tests/relay/tsan.supp"

# The host simulator on a free port, echoing records.
mkfifo "$raiz/host.in"
"$build/tools/hostsim/hostsim" --port 0 --echo record < "$raiz/host.in" > "$raiz/host.out" 2>&1 &
echo $! >> "$raiz/pids"
exec 3> "$raiz/host.in"
for _ in $(seq 50); do grep -q LISTENING "$raiz/host.out" && break; sleep 0.1; done
puerto_host=$(sed -n 's/^LISTENING \([0-9]*\).*/\1/p' "$raiz/host.out" | head -n1)

base=$((20000 + $$ % 20000))
{
  echo "[ZEVKOR]"
  echo "DEBUG=0"; echo "VLOG=2"; echo "LOGBUF=2"; echo "STARTTIME=00:00:00"; echo "ENDTIME=23:59:59"
  echo "CONEXIONES=$conexiones"; echo "IP_ZEV_1=127.0.0.1"; echo "TRECONEXION=1"; echo "TMAX=200"
  echo "MMAX=50000"; echo "TIMEOUT=5"; echo "TIME_QUEUE=5"; echo "ROL=NGMC"
  for n in $(seq $conexiones); do
    echo "PORTSOURCE_$n=$((base + n))"; echo "PORTTARGET_$n=$puerto_host"
  done
} > "$raiz/bin/ZEVKOR.cfg"
(cd "$raiz" && exec "$raiz/bin/Tramex" ZEVKOR -d > "$raiz/agent.out" 2> "$raiz/agent.err") &
agente=$!
echo $agente >> "$raiz/pids"
sleep 2

# One client loop per connection: 5-second sessions at 200 records/s.
for n in $(seq $conexiones); do
  (
    i=0
    while [ ! -e "$raiz/fin" ]; do
      i=$((i + 1))
      "$build/tools/clientsim/clientsim" --port $((base + n)) --agent "C${n}AA" --count 1000 --rate 200 \
        --wait-ms 3000 --stats-file "$raiz/stats/$n.$i" > /dev/null 2>&1 || true
      sleep 0.5
    done
  ) &
  echo $! >> "$raiz/pids"
done

relayed() { cat "$raiz"/stats/* 2>/dev/null | sed -n 's/.* unicos=\([0-9]*\).*/\1/p' | awk '{s+=$1} END {print s+0}'; }
# Thread stacks in a process's map: a one-page guard with no access directly
# below a read-write anonymous region.
pilas() {
  awk -v pagina="$(getconf PAGESIZE)" '
    function hex(t,   i, v) { v = 0; for (i = 1; i <= length(t); i++) v = v * 16 + index("0123456789abcdef", substr(t, i, 1)) - 1; return v }
    { split($1, r, "-"); desde = hex(r[1]); hasta = hex(r[2]); anon = ($5 == "0" && NF == 5) }
    anon && $2 == "rw-p" && desde == guarda { n++ }
    { guarda = (anon && $2 == "---p" && hasta - desde == pagina) ? hasta : -1 }
    END { print n + 0 }' "/proc/$1/maps"
}
echo "minute fds threads stacks rss_kb records_relayed"
previo=0
: > "$raiz/rss"
for m in $(seq "$minutos"); do
  sleep 60
  if ! kill -0 "$agente" 2>/dev/null; then echo "agent ended"; fallas="$fallas the agent ended at minute $m;"; break; fi
  fds=$(ls /proc/$agente/fd | wc -l)
  hilos=$(ls /proc/$agente/task | wc -l)
  rss=$(sed -n 's/^VmRSS:[^0-9]*\([0-9]*\).*/\1/p' /proc/$agente/status)
  total=$(relayed)
  echo "$m $fds $hilos $(pilas $agente) $rss $((total - previo))"
  echo "$m $rss" >> "$raiz/rss"
  previo=$total
done
# Sessions that ended: what each client missed, got twice, out of order or
# damaged.
cat "$raiz"/stats/* 2>/dev/null | awk '
  {for (i = 1; i <= NF; i++) if ($i ~ /^(faltantes|duplicados|desordenados|corruptos)=/) {split($i, a, "="); s[a[1]] += a[2]}}
  END {for (k in s) print k, s[k]}' > "$raiz/errores"
sesiones=$(ls "$raiz"/stats | wc -l)
echo "client sessions ended: $sesiones"
cat "$raiz/errores"
[ "$sesiones" -gt 0 ] || fallas="$fallas no client session ended;"
awk '$2 > 0 {printf "%s %d;", $1, $2}' "$raiz/errores" > "$raiz/malos"
[ -s "$raiz/malos" ] && fallas="$fallas records $(cat "$raiz/malos")"
# Least-squares slope of resident memory over the last two thirds.
desde=$((minutos / 3 + 1))
pendiente=$(awk -v d="$desde" '$1 >= d {n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2}
  END {if (n < 2) print "0"; else printf "%.1f", (n * sxy - sx * sy) / (n * sxx - sx * sx)}' "$raiz/rss")
crecimiento=$(awk -v d="$desde" '$1 >= d {if (!p) {p = 1; a = $2}; b = $2} END {print b - a}' "$raiz/rss")
echo "rss slope over minutes $desde-$minutos: $pendiente KB/min (bound $limite_kb), growth $crecimiento KB"
if [ "$sanitizado" -eq 1 ]; then
  echo "rss slope not judged: sanitizer build"
elif awk -v p="$pendiente" -v l="$limite_kb" 'BEGIN {exit !(p > l)}'; then
  fallas="$fallas resident memory grows $pendiente KB/min (bound $limite_kb);"
fi
kill -INT "$agente" 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$agente" 2>/dev/null || break; sleep 0.2; done
if grep -qE "Sanitizer|LeakSanitizer|runtime error" "$raiz/agent.err"; then
  echo "SANITIZER REPORT:"; grep -E "Sanitizer|runtime error|SUMMARY" "$raiz/agent.err" | head -20
  fallas="$fallas sanitizer report;"
else
  echo "no sanitizer report"
fi
para_todo
rm -rf "$raiz"
if [ -n "$fallas" ]; then
  echo "FAILED:$fallas"
  exit 1
fi
echo "soak ok"
