#!/bin/sh
# distribucion.sh DEST MODEL_DIR PROGRAM... - assembles the folder the
# installer runs from: the programs, the model ZEVKOR.cfg and Ambientes.cfg
# (kept when DEST already has them, so local edits survive a rebuild) and an
# empty Log.ins.
set -eu
dest=$1
modelo=$2
shift 2
mkdir -p "$dest"
for p in "$@"; do
  cp -f "$p" "$dest/"
done
for f in ZEVKOR.cfg Ambientes.cfg; do
  [ -f "$dest/$f" ] || cp "$modelo/$f" "$dest/$f"
done
[ -f "$dest/Log.ins" ] || : >"$dest/Log.ins"
