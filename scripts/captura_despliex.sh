#!/bin/sh
# captura_despliex.sh BUILD_DIR [PNG] - draws the installer window listing two
# instances (one running) of a throw-away machine on the offscreen platform and
# saves it (default docs/despliex.png, the picture in the README).
set -eu
cd "$(dirname "$0")/.."
. scripts/captura_comun.sh
captura_prepara despliex "$1" "${2:-}" distribucion
maquina=$trabajo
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
cd "$maquina/dist"
captura_dibuja "$maquina/dist/Despliex" 2>/dev/null
