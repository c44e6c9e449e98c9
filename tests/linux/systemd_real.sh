#!/usr/bin/env bash
# systemd_real.sh BUILD_DIR - the Debian package of BUILD_DIR under a real systemd, in a container
# with its own root folder (scripts/sandbox_systemd.sh), as an operator would use it: the package
# installed with dpkg -i, an instance made by the installer (Despliex, driven by a script file), and
#   - the agent runs as the service user, with only its log/, tmp/, data/ and KOR.id writable;
#   - the installer refuses a folder that is a link or that its group may write, and writes through
#     no link planted in the instance;
#   - zevsc create refuses a program under a world-writable folder and writes no unit;
#   - a Latin-1 description is refused or loads, never leaving a unit that does not load;
#   - records relay (host and client simulators, the agent listening on a port below 1024);
#   - systemd-analyze security rates the unit at 1.5 or less.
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
cuenta=zevkor
servicio=srvcZEVKOR_00
raiz=/srv/kor00
dist=/opt/zevkor/distribucion
hostsim=""
clientsim=""
puerto_local=1001   # below 1024: the unit's one capability is needed
puerto_host=24001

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
en() { "$sandbox" run "$sbx" "$@"; }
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
  # The simulators: the package's when it has them, else this build's.
  hostsim=$(en sh -c 'command -v hostsim' || true)
  clientsim=$(en sh -c 'command -v clientsim' || true)
  if [ -z "$hostsim" ]; then
    hostsim=/root/hostsim
    "$sandbox" cp "$sbx" "$build/tools/hostsim/hostsim" "$hostsim"
  fi
  if [ -z "$clientsim" ]; then
    clientsim=/root/clientsim
    "$sandbox" cp "$sbx" "$build/tools/clientsim/clientsim" "$clientsim"
  fi
  bien "$(basename "$deb") installed, user $cuenta created"
}

# A new instance in /srv/kor00, the installer's whole flow, started. Its configuration is laid in
# bin/ beforehand (the installer keeps an existing one): a window covering the whole day, one
# connection, the local port below 1024.
crea_instancia() {
  cat >"$trabajo/ZEVKOR.cfg" <<CFG
[ZEVKOR]
DEBUG=50
STARTTIME=00:00:00
ENDTIME=23:59:59
CONEXIONES=1
ROL=MCAS
IPSOURCE_1=127.0.0.1
PORTSOURCE_1=$puerto_local
IP_ZEV_1=127.0.0.1
PORTTARGET_1=$puerto_host
TMAX=200
MMAX=50000
TRECONEXION=1
CFG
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

arranca
instala
crea_instancia
comprueba_usuario
comprueba_escritura
comprueba_rechazos_instalador
comprueba_enlace_plantado
comprueba_zevsc_mundial
comprueba_latin1
comprueba_relay
comprueba_seguridad
echo "systemd_real: all checks passed in $(($(date +%s) - inicio)) s"
