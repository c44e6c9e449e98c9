#!/bin/sh
# demo.sh BUILD_DIR - a throw-away instance of the agent, started in console
# mode; shows the head of its log.
set -eu
build=$1
inst=$(mktemp -d /tmp/tramex-demo.XXXXXX)
mkdir -p "$inst/bin" "$inst/log"
cp "$build/Tramex" "$inst/bin/Tramex"
cat > "$inst/bin/ZEVKOR.cfg" <<CFG
[ZEVKOR]
DEBUG=50
STARTTIME=00:00:00
ENDTIME=23:59:59
CFG
echo "instance: $inst"
"$inst/bin/Tramex" ZEVKOR -d 2>"$inst/stderr.txt" &
pid=$!
sleep 2
kill -INT $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
echo "---- head of $inst/log/ZEVKOR.log"
head -n 40 "$inst/log/ZEVKOR.log" 2>/dev/null || cat "$inst/stderr.txt"
