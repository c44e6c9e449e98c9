#!/bin/sh
# paquete.sh BUILD_DIR SOURCE_DIR - builds the Debian package of BUILD_DIR
# (cpack, into a throw-away folder), checks its name and contents, unpacks it
# into a throw-away root, runs the demo relay with the unpacked Tramex and
# simulators and
# runs lintian on it when lintian is installed (exit 77: skipped).
set -eu
build=$1
src=$2
for p in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$p" >/dev/null || { echo "SKIP: $p is not installed (Debian packages cmake, dpkg-dev)"; exit 77; }
done
tmp=$(mktemp -d /tmp/zevkor-paquete.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# The programs are built by the suite's build; cpack only checks them.
cpack -G DEB -B "$tmp/out" --config "$build/CPackConfig.cmake" >"$tmp/cpack.txt" 2>&1 || { cat "$tmp/cpack.txt"; exit 1; }
deb=$(ls "$tmp"/out/zevkor_*_*.deb)
echo "package: $(basename "$deb")"
arch=$(dpkg --print-architecture)
case "$(basename "$deb")" in
  zevkor_*_"$arch".deb) ;;
  *) echo "unexpected file name $(basename "$deb")"; exit 1 ;;
esac
dpkg-deb -I "$deb" | grep -q '^ Depends: .*libace' || { echo "no shared-library dependencies"; dpkg-deb -I "$deb"; exit 1; }
dpkg-deb -c "$deb" >"$tmp/contenido.txt"
for f in ./opt/zevkor/distribucion/Tramex ./opt/zevkor/distribucion/Despliex ./opt/zevkor/distribucion/Ajustel \
  ./opt/zevkor/distribucion/zevsc ./opt/zevkor/distribucion/ZEVKOR.cfg ./opt/zevkor/distribucion/Ambientes.cfg \
  ./usr/bin/zevsc ./usr/bin/zevkor-hostsim ./usr/bin/zevkor-clientsim \
  ./usr/share/man/man8/Tramex.8.gz ./usr/share/man/man1/zevkor-hostsim.1.gz ./usr/share/man/man1/zevkor-clientsim.1.gz \
  ./usr/share/applications/zevkor-instalador.desktop \
  ./usr/share/icons/hicolor/scalable/apps/zevkor-instalador.svg ./usr/share/doc/zevkor/copyright \
  ./usr/lib/sysusers.d/zevkor.conf; do
  grep -q " $f\( ->.*\)\?$" "$tmp/contenido.txt" || { echo "missing in the package: $f"; cat "$tmp/contenido.txt"; exit 1; }
done

# The service account is made on installation from the sysusers.d file.
dpkg-deb -e "$deb" "$tmp/control"
grep -q '^ *systemd-sysusers .*zevkor.conf' "$tmp/control/postinst" || { echo "postinst does not create the account"; exit 1; }
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/sysusers.d/zevkor.conf | grep -q '^u zevkor ' ||
  { echo "the sysusers.d file does not declare zevkor"; exit 1; }

raiz="$tmp/raiz"
dpkg-deb -x "$deb" "$raiz"
# The unpacked zevsc works, and the stripped programs keep their version
# resource (the listing reads it from Tramex).
dist="$raiz/opt/zevkor/distribucion"
export ZEVSCM_DIR="$tmp/scm"
"$dist/zevsc" create srvcZEVKOR_00 binPath= "$dist/Tramex" >/dev/null
version=$(sed -n 's/^project(Tramex VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
"$dist/zevsc" list | grep -q "^srvcZEVKOR_00;srvcZEVKOR_00;$dist/Tramex;$version;0\$" ||
  { echo "unexpected listing from the unpacked zevsc:"; "$dist/zevsc" list; exit 1; }
unset ZEVSCM_DIR
# No path of the source or build folder is compiled into a shipped program.
for f in "$dist/Tramex" "$dist/Despliex" "$dist/Ajustel" "$dist/zevsc" "$raiz/usr/bin/zevkor-hostsim" \
  "$raiz/usr/bin/zevkor-clientsim"; do
  if grep -qaF "$src/" "$f" || grep -qaF "$build/" "$f"; then echo "a build path is compiled into $f"; exit 1; fi
done
TRAMEX="$raiz/opt/zevkor/distribucion/Tramex" HOSTSIM="$raiz/usr/bin/zevkor-hostsim" \
  CLIENTSIM="$raiz/usr/bin/zevkor-clientsim" "$src/scripts/demo.sh" "$build" >"$tmp/demo.txt" 2>&1 || { cat "$tmp/demo.txt"; exit 1; }
grep -q "RESUMEN.* unicos=20 .*errores=0" "$tmp/demo.txt" || { echo "the demo relay did not relay every record"; cat "$tmp/demo.txt"; exit 1; }
echo "demo relay from the unpacked package: ok"

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.txt" 2>&1 || true
  cat "$tmp/lintian.txt"
  if grep -q '^E:' "$tmp/lintian.txt"; then echo "lintian reports errors"; exit 1; fi
  echo "lintian: no errors"
else
  echo "lintian is not installed: package not checked by it"
fi
