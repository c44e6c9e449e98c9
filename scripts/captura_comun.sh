# Sourced by the captura_*.sh scripts (POSIX sh, after `set -eu` and a change
# to the repository root): what drawing one window offscreen takes.

# captura_prepara NAME BUILD_DIR PNG TARGET...: sets $build (absolute BUILD_DIR),
# $png (absolute PNG, default docs/NAME.png) and $trabajo (a fresh folder
# /tmp/NAME-captura.*, the caller removes it), and builds the targets with the
# drawing tool captura_NAME.
captura_prepara() {
  nombre=$1
  build=$(realpath "$2")
  png=$(realpath -m "${3:-docs/$nombre.png}")
  shift 3
  cmake --build "$build" --target "$@" "captura_$nombre" -j2 >/dev/null
  trabajo=$(mktemp -d "/tmp/$nombre-captura.XXXXXX")
}

# captura_dibuja PROGRAM: runs the drawing tool on PROGRAM's window from the
# current folder, saves the picture into $png and prints its path.
captura_dibuja() {
  mkdir -p "$(dirname "$png")"
  QT_QPA_PLATFORM=offscreen ZEV_PAUSA_TRAZA_MS=0 "$build/tools/captura_$nombre/captura_$nombre" "$1" "$png"
  echo "$png"
}
