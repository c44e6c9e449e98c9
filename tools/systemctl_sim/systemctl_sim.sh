#!/bin/sh
# systemctl_sim.sh - stands in for systemctl where no systemd runs (tests):
# records every call and keeps each unit's state in a small folder.
#
#   SYSTEMCTL_SIM_DIR   state folder: "llamadas" (one call a line, arguments
#                       separated by '|'), "<unit>.estado" (Key=value lines)
#   ZEVSCM_SYSTEMD_DIR  the unit folder daemon-reload reads
#   SYSTEMCTL_SIM_FALLA a verb (start, stop, enable, daemon-reload, ...) that
#                       fails with status 1 and a message, as systemctl does
#   SYSTEMCTL_SIM_NO_CARGA  a text: a unit file holding it does not load on
#                       daemon-reload (LoadState=error, with a LoadError)
#
# Verbs: daemon-reload (loads Description= and RefuseManualStart= of every
# unit of the folder, forgets removed ones unless running), enable, disable,
# start (refused when RefuseManualStart=yes), stop, reset-failed, and
# show -p A,B,... UNIT... (blocks of Key=value, an empty line apart).
set -eu
dir=${SYSTEMCTL_SIM_DIR:?SYSTEMCTL_SIM_DIR not set}
unidades=${ZEVSCM_SYSTEMD_DIR:?ZEVSCM_SYSTEMD_DIR not set}
mkdir -p "$dir"
linea=""
for a in "$@"; do linea="$linea|$a"; done
printf '%s\n' "${linea#|}" >>"$dir/llamadas"

verbo=${1:-}
[ $# -gt 0 ] && shift
if [ -n "${SYSTEMCTL_SIM_FALLA:-}" ] && [ "$SYSTEMCTL_SIM_FALLA" = "$verbo" ]; then
  echo "Failed to $verbo: simulated failure" >&2
  exit 1
fi

lee() {  # lee UNIT KEY -> value ("" when unset)
  e="$dir/$1.estado"
  [ -f "$e" ] || { echo ""; return; }
  sed -n "s/^$2=//p" "$e" | tail -n 1
}
pon() {  # pon UNIT KEY VALUE
  e="$dir/$1.estado"
  touch "$e"
  grep -v "^$2=" "$e" >"$e.tmp" || true
  printf '%s=%s\n' "$2" "$3" >>"$e.tmp"
  mv "$e.tmp" "$e"
}
cargada() { [ "$(lee "$1" LoadState)" = loaded ]; }
no_cargada() {
  echo "Unit $1 not found." >&2
  exit 5
}

case "$verbo" in
  daemon-reload)
    for f in "$dir"/*.estado; do
      [ -f "$f" ] || continue
      u=$(basename "$f" .estado)
      [ -f "$unidades/$u" ] || pon "$u" LoadState not-found
    done
    for f in "$unidades"/*.service; do
      [ -f "$f" ] || continue
      u=$(basename "$f")
      if [ -n "${SYSTEMCTL_SIM_NO_CARGA:-}" ] && grep -qF -- "$SYSTEMCTL_SIM_NO_CARGA" "$f"; then
        pon "$u" LoadState error
        pon "$u" LoadError "org.freedesktop.systemd1.BadUnitSetting \"Unit $u has a bad unit file setting.\""
        continue
      fi
      pon "$u" LoadState loaded
      pon "$u" LoadError ""
      pon "$u" Description "$(sed -n 's/^Description=//p' "$f" | head -n 1 | sed 's/%%/%/g')"
      pon "$u" RefuseManualStart "$(grep -q '^RefuseManualStart=yes' "$f" && echo yes || echo no)"
      [ -n "$(lee "$u" ActiveState)" ] || { pon "$u" ActiveState inactive; pon "$u" SubState dead; pon "$u" MainPID 0; }
      [ -n "$(lee "$u" UnitFileState)" ] || pon "$u" UnitFileState disabled
    done
    ;;
  enable | disable)
    u=$1
    cargada "$u" || no_cargada "$u"
    if [ "$verbo" = disable ]; then
      pon "$u" UnitFileState disabled
    elif grep -q '^WantedBy=' "$unidades/$u"; then
      pon "$u" UnitFileState enabled
    fi
    ;;
  start)
    u=$1
    cargada "$u" || no_cargada "$u"
    if [ "$(lee "$u" RefuseManualStart)" = yes ]; then
      echo "Failed to start $u: Operation refused, unit $u may be requested by dependency only." >&2
      exit 4
    fi
    pon "$u" ActiveState active
    pon "$u" SubState running
    pon "$u" MainPID "${SYSTEMCTL_SIM_PID:-4242}"
    ;;
  stop)
    u=$1
    [ -f "$dir/$u.estado" ] || no_cargada "$u"
    pon "$u" ActiveState inactive
    pon "$u" SubState dead
    pon "$u" MainPID 0
    ;;
  reset-failed) ;;
  show)
    [ "${1:-}" = "-p" ] || { echo "show: -p expected" >&2; exit 2; }
    props=$(echo "$2" | tr ',' ' ')
    shift 2
    primera=1
    for u in "$@"; do
      [ $primera = 1 ] || echo
      primera=0
      for p in $props; do
        case "$p" in
          Id) v=$u ;;
          LoadState) v=$(lee "$u" LoadState); [ -n "$v" ] || v=not-found ;;
          ActiveState) v=$(lee "$u" ActiveState); [ -n "$v" ] || v=inactive ;;
          SubState) v=$(lee "$u" SubState); [ -n "$v" ] || v=dead ;;
          MainPID | ExecMainStatus) v=$(lee "$u" "$p"); [ -n "$v" ] || v=0 ;;
          *) v=$(lee "$u" "$p") ;;
        esac
        printf '%s=%s\n' "$p" "$v"
      done
    done
    ;;
  *)
    echo "Unknown command verb $verbo." >&2
    exit 1
    ;;
esac
