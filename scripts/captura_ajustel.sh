#!/bin/sh
# captura_ajustel.sh BUILD_DIR [PNG] - draws the editor window, as it opens on
# a sample instance, on the offscreen platform and saves it (default
# docs/ajustel.png, the picture in the README).
set -eu
cd "$(dirname "$0")/.."
. scripts/captura_comun.sh
captura_prepara ajustel "$1" "${2:-}" Ajustel
inst=$trabajo
trap 'rm -rf "$inst"' EXIT
mkdir -p "$inst/bin"
cp "$build/Ajustel" "$inst/bin/Ajustel"
printf '[AMBIENTES]\r\nLISTA=Produccion,Homologacion\r\n[Produccion]\r\nIPS=10.20.1.10,10.20.1.11\r\nPORTS=2001,2002,2003\r\n[Homologacion]\r\nIPS=10.30.1.10,10.30.1.11\r\nPORTS=3001,3002,3003\r\n' \
  >"$inst/bin/Ambientes.cfg"
cat >"$inst/bin/ZEVKOR.cfg" <<CFG
[ZEVKOR]
IP_ZEV_1=10.30.1.10
IP_ZEV_2=10.30.1.11
PORTTARGET_1=3001
PORTTARGET_2=3002
PORTTARGET_3=3003
IPSOURCE_1=127.0.0.1
PORTSOURCE_1=5001
PORTSOURCE_2=5002
PORTSOURCE_3=5003
DEBUG=200
TEST=1
CFG
cd "$inst/bin"
captura_dibuja "$inst/bin/Ajustel"
