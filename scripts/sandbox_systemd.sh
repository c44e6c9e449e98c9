#!/usr/bin/env bash
# A real systemd, booted in a container with its own root folder, for the tests that need one
# (tests/linux/systemd_real.sh).
#
#   sandbox_systemd.sh start DIR [MINUTES]   boot a container rooted at DIR (made if missing; default life 20 min)
#   sandbox_systemd.sh run DIR CMD...        run CMD inside it as root (systemctl, zevsc, dpkg -i, ...)
#   sandbox_systemd.sh cp DIR FILE [DEST]    copy a file of this machine into it (default DEST: /root/)
#   sandbox_systemd.sh stop DIR              power it off and wait
#
# Rules it keeps, and why: systemd must never boot as PID 1 in a namespace that shares this machine's
# file system (its clean-up of temporary files would empty the real /tmp). So the container has its
# own root folder DIR/root: a copy of /etc, the machine's /usr as the lower layer of an overlay whose
# writes stay under DIR, a private /tmp, its own process and network namespaces (loopback only), and
# no tie to the machine's service manager. Whatever runs inside touches nothing outside DIR. The life
# bound powers it off in any case. DIR must be a folder of its own (never /, /tmp, /usr, ...).
#
# Inside: `dpkg -i /root/<package>.deb` installs a package (its dependencies are those of this
# machine); units are real units (systemctl, journalctl -u, restarts). `systemctl reboot` is not
# supported: stop and start the sandbox again, keeping DIR.
#
# Exit status 77 from `start`: this machine cannot run the container (not root, no systemd-nspawn
# and it cannot be installed, or the kernel refuses the namespaces); the reason is printed.
set -euo pipefail
verb=${1:?usage: sandbox_systemd.sh start|run|cp|stop DIR ...}
dir=${2:?usage: sandbox_systemd.sh $verb DIR ...}
shift 2
case "$dir" in
  /*) ;;
  *) dir="$PWD/$dir" ;;
esac
dir=${dir%/}
case "$dir" in ''|/|/usr|/usr/*|/etc|/etc/*|/tmp|/var|/var/tmp|/opt|/home|/root|/srv|/work) echo "refusing DIR=$dir" >&2; exit 2 ;; esac
root="$dir/root"

init_pid() { # the container's PID 1: the child of the nspawn process
  local ns; ns=$(cat "$dir/nspawn.pid" 2>/dev/null) || return 1
  kill -0 "$ns" 2>/dev/null || return 1
  pgrep -P "$ns" | head -n 1
}

skip() { echo "SKIP: $*" >&2; exit 77; }

case "$verb" in
start)
  minutes=${1:-20}
  [ "$(id -u)" = 0 ] || skip "a container needs root"
  if ! command -v systemd-nspawn >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q systemd-container >/dev/null 2>&1 ||
      skip "systemd-nspawn is missing and the package systemd-container could not be installed"
  fi
  # Only systemd-nspawn ever boots it, on DIR/root; here the package is only looked up.
  dpkg-query -W -f='${Status}' systemd 2>/dev/null | grep -q "install ok installed" || skip "systemd is not installed"
  unshare --pid --fork --mount-proc true 2>/dev/null || skip "the kernel refuses new namespaces here"
  if [ ! -f "$dir/.sandbox" ]; then
    [ -e "$dir" ] && [ -n "$(ls -A "$dir" 2>/dev/null)" ] && { echo "$dir exists and is not a sandbox" >&2; exit 2; }
    mkdir -p "$root" "$dir/usr-upper"
    cp -a /etc "$root/etc"
    rm -f "$root/etc/os-release"; cp /usr/lib/os-release "$root/etc/os-release"
    tr -d - < /proc/sys/kernel/random/uuid > "$root/etc/machine-id"
    mkdir -p "$root"/{usr,opt,var/lib,tmp,root,run,proc,sys,dev,home,srv}
    chmod 1777 "$root/tmp"
    cp -a /var/lib/dpkg "$root/var/lib/dpkg"
    for d in bin sbin lib lib64; do [ -L "/$d" ] && ln -sfn "$(readlink "/$d")" "$root/$d"; done
    # Units of this machine that have no business in the sandbox.
    for u in $(cd /etc/systemd/system 2>/dev/null && find . -path './*.wants/*' -printf '%f\n' | sort -u); do
      case "$u" in *.target) ;; *) ln -sfn /dev/null "$root/etc/systemd/system/$u" ;; esac
    done
    touch "$dir/.sandbox"
  fi
  if init_pid >/dev/null; then echo "already running"; exit 0; fi
  (exec timeout -s TERM "$((minutes * 60))" systemd-nspawn -q -D "$root" --overlay="/usr:$dir/usr-upper:/usr" \
      --private-network --register=no --keep-unit -b </dev/null >"$dir/console.log" 2>&1) &
  echo $! > "$dir/timeout.pid"
  for _ in $(seq 300); do
    ns=$(pgrep -x systemd-nspawn -P "$(cat "$dir/timeout.pid")" 2>/dev/null | head -n 1 || true)
    [ -n "$ns" ] && echo "$ns" > "$dir/nspawn.pid"
    if pid=$(init_pid) && [ -n "$pid" ]; then
      s=$(nsenter -t "$pid" -a systemctl is-system-running 2>/dev/null || true)
      case "$s" in running|degraded) echo "sandbox up ($s), init pid $pid"; exit 0 ;; esac
    fi
    kill -0 "$(cat "$dir/timeout.pid")" 2>/dev/null || break
    sleep 0.2
  done
  if grep -qi "operation not permitted\|failed to .*namespace\|not supported" "$dir/console.log" 2>/dev/null; then
    skip "systemd-nspawn cannot boot a container here: $(head -n 3 "$dir/console.log" | tr '\n' ' ')"
  fi
  echo "sandbox did not come up; see $dir/console.log" >&2; exit 1 ;;
run)
  pid=$(init_pid) || { echo "sandbox not running" >&2; exit 1; }
  exec nsenter -t "$pid" -a --wdns=/root -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@" ;;
cp)
  src=${1:?usage: sandbox_systemd.sh cp DIR FILE [DEST]}; dest=${2:-/root/}
  case "$dest" in */) dest="$dest$(basename "$src")" ;; esac
  mkdir -p "$root$(dirname "$dest")"; cp -a "$src" "$root$dest" ;;
stop)
  pid=$(init_pid) || { echo "not running"; exit 0; }
  nsenter -t "$pid" -a systemctl poweroff 2>/dev/null || kill -TERM "$(cat "$dir/nspawn.pid")"
  for _ in $(seq 300); do kill -0 "$(cat "$dir/nspawn.pid")" 2>/dev/null || { echo "stopped"; exit 0; }; sleep 0.1; done
  kill -TERM "$(cat "$dir/timeout.pid")" 2>/dev/null || true
  echo "still running after 30 s" >&2; exit 1 ;;
*) echo "unknown verb $verb" >&2; exit 2 ;;
esac
