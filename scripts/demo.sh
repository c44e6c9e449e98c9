#!/bin/sh
# demo.sh BUILD_DIR - one real relay session on an embedded default:
# the central host simulator, the agent (console mode, a throw-away instance,
# a window covering the whole day, role "MCAS") and the local client
# simulator, all on loopback. The client's records reach the host (first one
# by one, then in compressed blocks once the host has answered the
# presentation), the host echoes each record back, and the client checks
# that every echo came back once and in order. Ends with the head of the
# agent's log.
set -eu
build=$1
. "$(dirname "$0")/cfg_dia_completo.sh"
# HOSTSIM and CLIENTSIM name other simulators (e.g. the package's).
hostsim="${HOSTSIM:-$build/tools/hostsim/hostsim}"
clientsim="${CLIENTSIM:-$build/tools/clientsim/clientsim}"
inst=$(mktemp -d /tmp/tramex-demo.XXXXXX)
mkdir -p "$inst/bin" "$inst/log"
# TRAMEX names another agent program (e.g. one unpacked from the package).
cp "${TRAMEX:-$build/Tramex}" "$inst/bin/Tramex"

host_pid=""
agent_pid=""
fin() {
  [ -n "$agent_pid" ] && kill -INT "$agent_pid" 2>/dev/null && wait "$agent_pid" 2>/dev/null || true
  [ -n "$host_pid" ] && kill -INT "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null || true
}
trap fin EXIT

# A free local port for the agent's listener.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
    echo $((20000 + $$ % 20000))
}

echo "== instance: $inst"
"$hostsim" --port 0 --echo record --cipher N -v >"$inst/host.txt" 2>&1 &
host_pid=$!
host_port=""
for _ in $(seq 50); do
  host_port=$(sed -n 's/.*LISTENING \([0-9]*\).*/\1/p' "$inst/host.txt" | head -n 1)
  [ -n "$host_port" ] && break
  sleep 0.1
done
[ -n "$host_port" ] || { echo "host simulator did not start"; cat "$inst/host.txt"; exit 1; }
local_port=$(free_port)
echo "== central host simulator on 127.0.0.1:$host_port, agent listening on 127.0.0.1:$local_port"

cfg_dia_completo "$local_port" "$host_port" >"$inst/bin/ZEVKOR.cfg"

"$inst/bin/Tramex" ZEVKOR -d >"$inst/stdout.txt" 2>"$inst/stderr.txt" &
agent_pid=$!
for _ in $(seq 100); do
  grep -q "::open H=" "$inst/log/ZEVKOR.log" 2>/dev/null && break
  sleep 0.1
done
echo "== agent running (pid $agent_pid), listener open"

echo "== local client simulator: 20 records of 100 bytes, agent code AB12"
"$clientsim" --port "$local_port" --agent AB12 --count 20 --size 100 --rate 10 --wait-ms 8000 -v \
  >"$inst/client.txt" 2>&1 || true
sed -n '1,200p' "$inst/client.txt" | tail -n 12

echo "== what the host received (presentation, records, blocks) and echoed"
head -n 40 "$inst/host.txt"

fin
agent_pid=""
host_pid=""
trap - EXIT
echo "== head of the agent's log ($inst/log/ZEVKOR.log)"
head -n 60 "$inst/log/ZEVKOR.log"
echo "== session lines"
grep -E "conexion establecida|Primermsj\$|Respuesta a msj 7|descuenta CA|Shutting down" "$inst/log/ZEVKOR.log" | head -n 20
