#!/bin/sh
# Installs the Debian packages the project needs, when missing. Safe to re-run.
set -eu
PKGS="cmake g++ make pkg-config libace-dev libcrypto++-dev libdeflate-dev libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev socat openssl gzip procps ccache qt6-base-dev fonts-dejavu-core libsystemd-dev prometheus-cpp-dev systemd dpkg-dev fakeroot lintian ${EXTRA_PKGS:-}"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get install -y --no-install-recommends $missing >/dev/null 2>&1 || {
  $SUDO apt-get update >/dev/null
  $SUDO apt-get install -y --no-install-recommends $missing
}
