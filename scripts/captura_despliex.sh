#!/bin/sh
# captura_despliex.sh BUILD_DIR [PNG] - draws the installer window listing two
# instances (one running) of a throw-away machine on the offscreen platform and
# saves it (default docs/despliex.png, the picture in the README).
set -eu
cd "$(dirname "$0")/.."
build=$(realpath "$1")
png=$(realpath -m "${2:-docs/despliex.png}")
cmake --build "$build" --target distribucion captura_despliex -j2 >/dev/null
maquina=$(mktemp -d /tmp/despliex-captura.XXXXXX)
export ZEVSCM_DIR="$maquina/scm"
zevsc="$build/distribucion/zevsc"
fin() {
  "$zevsc" stop srvcZEVKOR_00 >/dev/null 2>&1 || true
  rm -rf "$maquina"
}
trap fin EXIT
mkdir -p "$ZEVSCM_DIR"
cp -r "$build/distribucion" "$maquina/dist"
: >"$maquina/dist/Log.ins"
for n in 00 01; do
  root="$maquina/opt/kor$n"
  mkdir -p "$root/bin" "$root/log" "$root/tmp"
  cp "$maquina/dist/Tramex" "$maquina/dist/ZEVKOR.cfg" "$root/bin/"
  "$root/bin/Tramex" "srvcZEVKOR_$n" -i2 >/dev/null 2>&1
done
"$zevsc" config srvcZEVKOR_00 DisplayName= "Mesa de dinero" >/dev/null
"$zevsc" config srvcZEVKOR_01 DisplayName= "Homologacion" >/dev/null
"$zevsc" start srvcZEVKOR_00 >/dev/null
mkdir -p "$(dirname "$png")"
cd "$maquina/dist"
QT_QPA_PLATFORM=offscreen ZEV_PAUSA_TRAZA_MS=0 "$build/tools/captura_despliex/captura_despliex" \
  "$maquina/dist/Despliex" "$png" 2>/dev/null
echo "$png"
