#!/bin/sh
# Soak run: one agent with three connections to a host simulator that echoes
# every record, and on each connection a client that reconnects every few
# seconds. Prints, once a minute: the agent's open descriptors, its resident
# memory and the records relayed (sent and echoed back) in that minute. At
# the end it reports any sanitizer output of the agent.
#
#   bench/soak.sh BUILD_DIR [MINUTES]      (default 10 minutes)
#
# Run it on an AddressSanitizer build (./test.sh asan's build/asan) and on a
# ThreadSanitizer build (build/tsan) for the leak and race checks.
set -eu
build=$(cd "${1:?usage: bench/soak.sh BUILD_DIR [MINUTES]}" && pwd)
minutos=${2:-10}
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
echo "minute fds rss_kb records_relayed"
previo=0
for m in $(seq "$minutos"); do
  sleep 60
  if ! kill -0 "$agente" 2>/dev/null; then echo "agent ended"; break; fi
  fds=$(ls /proc/$agente/fd | wc -l)
  rss=$(sed -n 's/^VmRSS:[^0-9]*\([0-9]*\).*/\1/p' /proc/$agente/status)
  total=$(relayed)
  echo "$m $fds $rss $((total - previo))"
  previo=$total
done
cat "$raiz"/stats/* 2>/dev/null | awk '{for (i=1;i<=NF;i++) if ($i ~ /^(duplicados|desordenados|corruptos)=/) {split($i,a,"="); s[a[1]]+=a[2]}} END {for (k in s) print k, s[k]}'
kill -INT "$agente" 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$agente" 2>/dev/null || break; sleep 0.2; done
if grep -qE "Sanitizer|LeakSanitizer|runtime error" "$raiz/agent.err"; then
  echo "SANITIZER REPORT:"; grep -E "Sanitizer|runtime error|SUMMARY" "$raiz/agent.err" | head -20
else
  echo "no sanitizer report"
fi
para_todo
rm -rf "$raiz"
