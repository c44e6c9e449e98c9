#!/usr/bin/env bash
# systemd_real.sh BUILD_DIR - the Debian package of BUILD_DIR under a real systemd, in a container
# with its own root folder (scripts/sandbox_systemd.sh), as an operator would use it: the package
# installed with dpkg -i, an instance made by the installer (Despliex, driven by a script file), and
#   - the agent runs as the service user, with only its log/, tmp/, data/ and KOR.id writable, and
#     an instance of an earlier version (agent as root) moves to that user with the installer's update;
#   - the installer refuses a folder that is a link or that its group may write, and writes through
#     no link planted in the instance;
#   - zevsc create refuses a program under a world-writable folder and writes no unit;
#   - a Latin-1 description is refused or loads, never leaving a unit that does not load;
#   - records relay (host and client simulators, the agent listening on a port below 1024);
#   - systemd-analyze security rates the unit at 1.5 or less;
#   - ps and systemctl status show "Tramex" alone;
#   - after a fresh start and one 2000-record session the metrics endpoint counts exactly 2000
#     records each way;
#   - journalctl -p info shows the agent's events and none of its standard-error diagnostics, and
#     -p err shows the host's loss;
#   - a SIGKILLed agent is restarted; a SIGSTOPped one is restarted by the watchdog within
#     WatchdogSec + 5 s;
#   - a stop is clean, and the unit starts again when the container is stopped and started.
# Exit status: 0 all checks passed, 1 a check failed, 77 this machine cannot run the container
# (the reason is printed).
#
# Each check is a function (comprueba_*); a new one is added to the list at the end. Inside the
# container `en CMD...` runs CMD as root, `como_agente PID CMD...` runs CMD as the service user in the
# mount namespace of the agent's process PID (what the agent itself sees).
set -Eeuo pipefail

build=$(cd "${1:?usage: systemd_real.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
sandbox="$src/scripts/sandbox_systemd.sh"
. "$src/scripts/cfg_dia_completo.sh"
cuenta=zevkor
servicio=srvcZEVKOR_00
raiz=/srv/kor00
dist=/opt/zevkor/distribucion
hostsim=""
clientsim=""
puerto_local=1001   # below 1024: the unit's one capability is needed
puerto_host=24001
puerto_metricas=9464

[ "$(id -u)" = 0 ] || { echo "SKIP: the container needs root"; exit 77; }
trabajo=$(mktemp -d /tmp/zevkor-systemd.XXXXXX)
sbx="$trabajo/sandbox"
inicio=$(date +%s)

limpia() {
  if "$sandbox" stop "$sbx" >/dev/null 2>&1; then
    rm -rf "$trabajo"
  else
    echo "the sandbox $sbx did not stop; it powers off by itself within its life bound" >&2
  fi
}
trap limpia EXIT

falla() { echo "FAILED: $*" >&2; exit 1; }
trap 'echo "FAILED: ${BASH_COMMAND} (line $LINENO)" >&2' ERR
bien() { echo "ok ($(($(date +%s) - inicio)) s): $*"; }
# Standard input is never a terminal: a program that looked at one from a background process
# group would be stopped.
en() { "$sandbox" run "$sbx" "$@" </dev/null; }
como_agente() {
  local pid=$1
  shift
  en nsenter -t "$pid" -m setpriv --reuid="$cuenta" --regid="$cuenta" --clear-groups "$@"
}
pid_agente() { en systemctl show -p MainPID --value "$servicio"; }

# The installer, offscreen, answering from the script file whose lines are the arguments; what it
# was asked and answered is left in /root/guion.log.
instalador() {
  printf '%s\n' "$@" >"$trabajo/guion"
  printf 'pulsa:Aceptar\n' >"$trabajo/guion_editor"
  "$sandbox" cp "$sbx" "$trabajo/guion" /root/guion
  "$sandbox" cp "$sbx" "$trabajo/guion_editor" /root/guion_editor
  en sh -c "cd $dist && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp ZEV_PAUSA_TRAZA_MS=0 ZEV_ESPERA_SERVICIO_MS=300 \
    ZEV_DIALOGOS_GUION=/root/guion ZEV_DIALOGOS_GUION_AJUSTEL=/root/guion_editor timeout 120 ./Despliex" \
    >"$trabajo/instalador.txt" 2>&1 || { cat "$trabajo/instalador.txt"; falla "the installer did not end by itself"; }
}

arranca() {
  local rc=0
  "$sandbox" start "$sbx" 10 || rc=$?
  [ "$rc" = 77 ] && exit 77
  [ "$rc" = 0 ] || falla "the sandbox did not start"
  bien "systemd booted in the container"
}

instala() {
  nice -n 5 cmake --build "$build" --target package -j"$(nproc)" >"$trabajo/paquete.txt" 2>&1 ||
    { tail -n 30 "$trabajo/paquete.txt"; falla "the package could not be built"; }
  local deb
  deb=$(ls -t "$build"/zevkor_*.deb | head -n 1)
  "$sandbox" cp "$sbx" "$deb" /root/zevkor.deb
  en dpkg -i /root/zevkor.deb >"$trabajo/dpkg.txt" 2>&1 || { cat "$trabajo/dpkg.txt"; falla "dpkg -i"; }
  en id "$cuenta" >/dev/null || falla "the package did not create the user $cuenta"
  # The package's simulators, as an operator checks an installation.
  hostsim=$(en sh -c 'command -v zevkor-hostsim') || falla "the package has no zevkor-hostsim"
  clientsim=$(en sh -c 'command -v zevkor-clientsim') || falla "the package has no zevkor-clientsim"
  bien "$(basename "$deb") installed, user $cuenta created"
}

# A new instance in /srv/kor00, the installer's whole flow, started. Its configuration is laid in
# bin/ beforehand (the installer keeps an existing one): a window covering the whole day, one
# connection, the local port below 1024.
crea_instancia() {
  { cfg_dia_completo "$puerto_local" "$puerto_host"; echo "METRICAS=$puerto_metricas"; } >"$trabajo/ZEVKOR.cfg"
  "$sandbox" cp "$sbx" "$trabajo/ZEVKOR.cfg" "$raiz/bin/ZEVKOR.cfg"
  instalador si "carpeta:$raiz" si "texto:Mesa de prueba" cierra
  en zevsc list | grep -q "^$servicio;Mesa de prueba;$raiz/bin/Tramex;" || { en zevsc list; falla "no instance listed"; }
  en systemctl is-active -q "$servicio" || falla "$servicio is not active"
  bien "the installer made $raiz and started $servicio"
}

comprueba_usuario() {
  local u
  u=$(en ps -o user= -C Tramex | sort -u)
  [ "$u" = "$cuenta" ] || falla "the agent runs as '$u', not $cuenta"
  bien "ps -o user= -C Tramex: $u"
}

comprueba_escritura() {
  local pid f
  pid=$(pid_agente)
  for f in "$raiz/bin/Tramex" "$raiz/bin/ZEVKOR.cfg" "$raiz/bin" "$raiz" /srv /etc/passwd; do
    if como_agente "$pid" test -w "$f"; then falla "the agent can write $f"; fi
  done
  for f in "$raiz/log" "$raiz/tmp" "$raiz/data" "$raiz/KOR.id"; do
    como_agente "$pid" test -w "$f" || falla "the agent cannot write $f"
  done
  if como_agente "$pid" cat /etc/shadow >/dev/null 2>&1; then falla "the agent can read /etc/shadow"; fi
  bien "the agent writes only log/, tmp/, data/ and KOR.id; not its program, configuration or /etc/shadow"
}

# A folder that is a link, and one its group may write, are refused when picked.
comprueba_rechazos_instalador() {
  en sh -c 'mkdir -p /srv/real /srv/grupo && chmod 0775 /srv/grupo && ln -sfn /srv/real /srv/enlace'
  instalador pulsa:BtNuevo si carpeta:/srv/enlace pulsa:BtNuevo si carpeta:/srv/grupo cierra
  en cat /root/guion.log >"$trabajo/guion.log"
  grep -q "ERROR: directorio destino no seguro => /srv/enlace, /srv/enlace is a symbolic link" "$trabajo/guion.log" ||
    { cat "$trabajo/guion.log"; falla "the installer took a folder that is a link"; }
  grep -q "ERROR: directorio destino no seguro => /srv/grupo, /srv/grupo is writable by its group" "$trabajo/guion.log" ||
    { cat "$trabajo/guion.log"; falla "the installer took a group-writable folder"; }
  if en test -e /srv/real/bin || en test -e /srv/grupo/bin; then falla "the installer made folders in a refused one"; fi
  [ "$(en zevsc list | wc -l)" = 2 ] || falla "a refused folder was registered"
  bien "the installer refuses a linked folder and a group-writable one, and makes nothing there"
}

# A link the agent's user plants in log/ is replaced, not written through, when the installer
# updates the instance (which also re-registers it: the unit is written again).
comprueba_enlace_plantado() {
  en sh -c 'echo "no tocar" >/root/victima && chmod 0644 /root/victima'
  como_agente "$(pid_agente)" ln -sfn /root/victima "$raiz/log/Tramex.out"
  instalador "fila:$servicio" accion:PUM1MAct si si cierra
  [ "$(en cat /root/victima)" = "no tocar" ] || falla "the installer wrote through a planted link"
  en test -f "$raiz/log/Tramex.out" && ! en test -L "$raiz/log/Tramex.out" || falla "the planted link is still there"
  en systemctl is-active -q "$servicio" || falla "$servicio is not active after the update"
  bien "a link planted in log/ is replaced by the installer's update, never followed"
}

# An instance registered by an earlier version: a unit without User= whose whole folder is
# writable, its files root's, the agent running as root. The installer's update moves it to the
# service user (the unit is written again and the writable parts change hands).
comprueba_migracion() {
  en sh -c "sed -i -e '/^User=/d' -e '/^InaccessiblePaths=/d' -e 's|^ReadWritePaths=.*|ReadWritePaths=\"$raiz\"|' \
      -e 's|^AmbientCapabilities=.*|AmbientCapabilities=|' /etc/systemd/system/$servicio.service &&
    chown -R root:root $raiz && chmod 0755 $raiz/log $raiz/tmp $raiz/data && systemctl daemon-reload &&
    systemctl restart $servicio"
  [ "$(en ps -o user= -C Tramex | sort -u)" = root ] || falla "the earlier version's unit does not run the agent as root"
  instalador "fila:$servicio" accion:PUM1MAct si si cierra
  local u
  u=$(en ps -o user= -C Tramex | sort -u)
  [ "$u" = "$cuenta" ] || falla "after the update the agent runs as '$u'"
  u=$(en stat -c %U "$raiz/log" "$raiz/log/ZEVKOR.log" "$raiz/tmp" "$raiz/data" "$raiz/KOR.id" | sort -u)
  [ "$u" = "$cuenta" ] || falla "after the update the writable parts belong to '$u'"
  [ "$(en stat -c %U "$raiz/bin/Tramex")" = root ] || falla "the program changed hands"
  bien "an instance of an earlier version (agent as root) moves to $cuenta with the installer's update"
}

comprueba_zevsc_mundial() {
  local modo n=50
  for modo in 0777 1777; do
    en sh -c "mkdir -p /srv/publica$n/kor/bin && chmod $modo /srv/publica$n && cp $dist/Tramex /srv/publica$n/kor/bin/"
    if en zevsc create "srvcZEVKOR_$n" binPath= "/srv/publica$n/kor/bin/Tramex" >"$trabajo/zevsc.txt" 2>&1; then
      falla "zevsc create took a program under a folder of mode $modo"
    fi
    grep -q "writable by others (mode $modo)" "$trabajo/zevsc.txt" || { cat "$trabajo/zevsc.txt"; falla "no reason given"; }
    if en test -e "/etc/systemd/system/srvcZEVKOR_$n.service"; then falla "a unit was written"; fi
    n=$((n + 1))
  done
  bien "zevsc create refuses a program under a world-writable folder (0777, 1777) and writes no unit"
}

comprueba_latin1() {
  local orden
  for orden in description config; do
    if [ "$orden" = description ]; then
      en sh -c "zevsc description $servicio \"\$(printf 'Mesa \\351')\"" >"$trabajo/latin1.txt" 2>&1 || true
    else
      en sh -c "zevsc config $servicio DisplayName= \"\$(printf 'Caf\\351')\"" >"$trabajo/latin1.txt" 2>&1 || true
    fi
    [ "$(en systemctl show -p LoadState --value "$servicio")" = loaded ] ||
      { cat "$trabajo/latin1.txt"; falla "$servicio does not load after a Latin-1 $orden"; }
  done
  grep -q "not valid UTF-8" "$trabajo/latin1.txt" || { cat "$trabajo/latin1.txt"; falla "no reason given"; }
  bien "a Latin-1 description or display name is refused ($(tail -n 1 "$trabajo/latin1.txt")); the unit stays loaded"
}

comprueba_relay() {
  en systemd-run --unit=zevkor-hostsim --collect "$hostsim" --port "$puerto_host" --echo record --cipher N -v >/dev/null 2>&1
  local intento
  for intento in 1 2 3; do
    en "$clientsim" --port "$puerto_local" --agent AB12 --count 20 --size 100 --rate 20 --wait-ms 8000 -v \
      >"$trabajo/cliente.txt" 2>&1 || true
    grep -q "RESUMEN.* unicos=20 .*errores=0" "$trabajo/cliente.txt" && break
    sleep 1  # the agent links to the host within TRECONEXION
  done
  grep -q "RESUMEN.* unicos=20 .*errores=0" "$trabajo/cliente.txt" || { cat "$trabajo/cliente.txt"; falla "records did not relay"; }
  bien "20 records relayed through port $puerto_local and back"
}

comprueba_seguridad() {
  local nivel
  en systemd-analyze security --no-pager "$servicio.service" >"$trabajo/seguridad.txt" 2>&1 || true
  nivel=$(sed -n "s/.*Overall exposure level for $servicio.service: \([0-9.]*\).*/\1/p" "$trabajo/seguridad.txt")
  [ -n "$nivel" ] || { cat "$trabajo/seguridad.txt"; falla "systemd-analyze security gave no level"; }
  awk -v n="$nivel" 'BEGIN { exit !(n <= 1.5) }' || { cat "$trabajo/seguridad.txt"; falla "exposure $nivel > 1.5"; }
  bien "systemd-analyze security $servicio.service: $nivel"
}

# ---- operating the service: process name, counters, journal, restarts, watchdog, stop and boot ----

# The unit's watchdog time-out (the agent pings every half of it).
vigilancia_s() { en systemctl show -p WatchdogUSec --value "$servicio" | sed 's/s$//'; }

# Waits up to $1 seconds until the service is active with a main process other than $2; prints it.
espera_nuevo_pid() {
  local limite=$1 anterior=$2 t0 pid
  t0=$(date +%s)
  while [ $(($(date +%s) - t0)) -le "$limite" ]; do
    pid=$(pid_agente)
    if [ -n "$pid" ] && [ "$pid" != 0 ] && [ "$pid" != "$anterior" ] && en systemctl is-active -q "$servicio"; then
      echo "$pid"
      return 0
    fi
    sleep 0.5
  done
  return 1
}

# The metrics endpoint's text, fetched inside the container ("" while it is not up).
metricas() {
  en bash -c "exec 3<>/dev/tcp/127.0.0.1/$puerto_metricas && printf 'GET /metrics HTTP/1.0\r\n\r\n' >&3 && cat <&3" \
    2>/dev/null || true
}
muestra() { metricas | awk -v m="$1" 'index($0, m " ") == 1 { print $2 }'; }

comprueba_nombre_proceso() {
  local args
  args=$(en ps -o args= -p "$(pid_agente)")
  [ "$args" = Tramex ] || falla "ps shows '$args', not Tramex alone"
  en systemctl status --no-pager "$servicio" >"$trabajo/status.txt" 2>&1 || true
  grep -q "─[0-9]* Tramex$" "$trabajo/status.txt" || { cat "$trabajo/status.txt"; falla "systemctl status does not show Tramex alone"; }
  bien "ps and systemctl status show '$args'"
}

# A fresh start, one 2000-record session: the endpoint counts exactly 2000 records each way.
comprueba_contadores() {
  # The counters start with the process; the restarts below stay within the start limit.
  en systemctl reset-failed "$servicio"
  en systemctl restart "$servicio"
  local intento rc
  for intento in $(seq 40); do
    [ "$(muestra 'tramex_host_enlaces{conexion="1"}')" = 1 ] && break
    sleep 0.5
  done
  # The listener opens just after the host link: a refused connect (exit 2, nothing sent) is tried again.
  for intento in 1 2 3 4 5; do
    rc=0
    en "$clientsim" --port "$puerto_local" --agent AB12 --count 2000 --size 100 --wait-ms 15000 \
      >"$trabajo/cliente2000.txt" 2>&1 || rc=$?
    [ "$rc" = 2 ] && ! grep -q RESUMEN "$trabajo/cliente2000.txt" || break
    sleep 1
  done
  grep -q "RESUMEN.* unicos=2000 .*errores=0" "$trabajo/cliente2000.txt" || { cat "$trabajo/cliente2000.txt"; falla "2000 records did not relay"; }
  for intento in $(seq 40); do
    [ "$(muestra 'tramex_sesiones_cerradas_total{conexion="1"}')" = 1 ] && break
    sleep 0.5
  done
  local al del
  al=$(muestra 'tramex_registros_total{conexion="1",sentido="al_host"}')
  del=$(muestra 'tramex_registros_total{conexion="1",sentido="del_host"}')
  [ "$al" = 2000 ] && [ "$del" = 2000 ] || { metricas; falla "the endpoint counts $al records to the host and $del back, not 2000"; }
  bien "after a 2000-record session the endpoint counts $al records each way"
}

# Priorities: no standard-error diagnostic at info or above; the host's loss at err.
comprueba_diario() {
  en systemctl stop zevkor-hostsim
  local intento
  for intento in $(seq 40); do
    en journalctl -u "$servicio" -p err --no-pager -q >"$trabajo/err.txt" 2>&1 || true
    grep -q "ERROR" "$trabajo/err.txt" && break
    sleep 0.5
  done
  grep -q "ERROR" "$trabajo/err.txt" || { en journalctl -u "$servicio" --no-pager -q | tail -n 40; falla "no error in journalctl -p err after the host went away"; }
  en journalctl -u "$servicio" -p info --no-pager -q >"$trabajo/info.txt" 2>&1 || true
  local d
  # The standard-error lines themselves (the agent's own error events may name a "::svc()" task).
  for d in "Nuevo directorio=>" ": MODO=[0-9]" "qorLog::abrelog => FIN" ": ::svc$" ": cierralog [0-9]" "Argv\[0\]=" "PutEnv="; do
    if grep -qE "$d" "$trabajo/info.txt"; then cat "$trabajo/info.txt"; falla "journalctl -p info shows the diagnostic '$d'"; fi
  done
  for d in "Tramex iniciado" "Enlace con el host establecido" "Sesion de cliente local cerrada" "2000 registros al host, 2000 del host"; do
    grep -qF "$d" "$trabajo/info.txt" || { cat "$trabajo/info.txt"; falla "journalctl -p info lacks '$d'"; }
  done
  en journalctl -u "$servicio" -p debug --no-pager -q >"$trabajo/debug.txt" 2>&1 || true
  grep -qF "cierralog 17" "$trabajo/debug.txt" || falla "the diagnostics are not in the journal at debug"
  en systemd-run --unit=zevkor-hostsim --collect "$hostsim" --port "$puerto_host" --echo record --cipher N >/dev/null 2>&1
  bien "journalctl -p info: events without diagnostics; -p err: $(grep -m1 -o 'ERROR.*' "$trabajo/err.txt")"
}

comprueba_sigkill() {
  local pid nuevo
  pid=$(pid_agente)
  en kill -KILL "$pid"
  nuevo=$(espera_nuevo_pid 15 "$pid") || falla "not restarted after SIGKILL"
  bien "restarted after SIGKILL (pid $pid -> $nuevo)"
}

# A stopped process stops pinging: systemd aborts it and starts a new one within WatchdogSec + 5 s.
comprueba_vigilancia() {
  local pid nuevo limite t0
  limite=$(($(vigilancia_s) + 5))
  [ "$limite" -gt 5 ] || falla "the unit has no watchdog"
  pid=$(pid_agente)
  t0=$(date +%s)
  en kill -STOP "$pid"
  nuevo=$(espera_nuevo_pid "$limite" "$pid") || falla "a stopped agent was not restarted within $limite s"
  en journalctl -u "$servicio" --no-pager -q >"$trabajo/vigilancia.txt" 2>&1 || true
  grep -q "Watchdog timeout" "$trabajo/vigilancia.txt" || falla "systemd did not report the watchdog"
  bien "a SIGSTOPped agent was restarted by the watchdog in $(($(date +%s) - t0)) s (limit $limite s)"
}

# A clean stop, then a stop and start of the container: the enabled unit starts at boot.
comprueba_parada_y_arranque() {
  en systemctl stop "$servicio"
  [ "$(en systemctl show -p ActiveState --value "$servicio")" = inactive ] || falla "$servicio is not inactive after a stop"
  [ "$(en systemctl show -p Result --value "$servicio")" = success ] || falla "the stop did not end in success"
  en journalctl -u "$servicio" -p notice --no-pager -q >"$trabajo/parada.txt" 2>&1 || true
  grep -qF "Tramex deteniendose" "$trabajo/parada.txt" || falla "no stop event in the journal"
  "$sandbox" stop "$sbx" >/dev/null || falla "the sandbox did not stop"
  arranca
  local intento
  for intento in $(seq 60); do
    en systemctl is-active -q "$servicio" && break
    sleep 0.5
  done
  en systemctl is-active -q "$servicio" || falla "$servicio did not start at boot"
  bien "a clean stop (result success), and $servicio active again after the container stopped and started"
}

arranca
instala
crea_instancia
comprueba_usuario
comprueba_escritura
comprueba_rechazos_instalador
comprueba_enlace_plantado
comprueba_migracion
comprueba_zevsc_mundial
comprueba_latin1
comprueba_relay
comprueba_seguridad
comprueba_nombre_proceso
comprueba_contadores
comprueba_diario
comprueba_sigkill
comprueba_vigilancia
comprueba_parada_y_arranque
echo "systemd_real: all checks passed in $(($(date +%s) - inicio)) s"
