/*
 * Checks the data of a service registration and builds the record from it. nueva() runs its checks
 * before it writes the output, so a refused registration leaves the caller's record as it was.
 * Failures go through fija_error(), whose result is handed back; utf8_valido() just answers yes or
 * no.
 */
#include "platform/service/configuracion_servicio.h"

#include <errno.h>

#include "platform/service/error_servicio.h"
#include "platform/service/linea_comando.h"

namespace ZEV {

namespace {

const size_t kMaxNombre = 256;

}  // namespace

int ConfiguracionServicio::valida_nombre(const std::string& nombre) {
  // A ".." is refused anywhere, so "a..b" fails while "a.b" passes.
  bool ok = !nombre.empty() && nombre.size() <= kMaxNombre && nombre[0] != '.' &&
            nombre.find("..") == std::string::npos;
  for (char c : nombre) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters
    // without this cast.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '/' || c == '\\') ok = false;
  }
  if (!ok) return fija_error(EINVAL, "The specified service name is invalid.");
  return 0;
}

bool ConfiguracionServicio::utf8_valido(const std::string& texto) {
  size_t i = 0;
  const size_t n = texto.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(texto[i]);
    size_t largo;
    unsigned long cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xc2 && c <= 0xdf) {
      largo = 2;
      // The lead byte gives the top bits and each continuation byte adds six: C3 A9 starts as 3
      // and becomes (3 << 6) | 0x29 = 0xE9.
      cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      largo = 3;
      cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      largo = 4;
      cp = c & 0x07;
    } else {
      return false;  // a continuation byte first, an overlong lead or past U+10FFFF
    }
    // A sequence cut off by the end of the text is invalid; this test also keeps the reads below
    // in bounds.
    if (i + largo > n) return false;
    for (size_t k = 1; k < largo; ++k) {
      const unsigned char x = static_cast<unsigned char>(texto[i + k]);
      if ((x & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (x & 0x3f);
    }
    // Overlong forms, UTF-16 surrogates, past the last code point.
    if ((largo == 3 && cp < 0x800) || (largo == 4 && cp < 0x10000) || (cp >= 0xd800 && cp <= 0xdfff) ||
        cp > 0x10ffff)
      return false;
    i += largo;
  }
  return true;
}

int ConfiguracionServicio::valida_texto(const std::string& texto, size_t max) {
  // The limit counts bytes, not characters.
  if (texto.size() > max) return fija_error(EINVAL, "The parameter is incorrect (text too long).");
  // systemd reads unit files as UTF-8 and refuses a unit that is not.
  if (!utf8_valido(texto)) return fija_error(EINVAL, "The parameter is incorrect (text is not valid UTF-8).");
  for (char c : texto) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f)
      return fija_error(EINVAL, "The parameter is incorrect (control character in text).");
  }
  return 0;
}

int ConfiguracionServicio::nueva(const std::string& nombre, const std::string& nombre_visible,
                             const std::string& linea_comando, int tipo_inicio, int control_errores,
                             const std::vector<std::string>& dependencias, const std::string& cuenta,
                             ConfiguracionServicio& r) {
  if (valida_nombre(nombre) != 0) return -1;
  if (valida_texto(nombre_visible, kMaxVisible) != 0 || valida_texto(linea_comando, kMaxComando) != 0 ||
      valida_texto(cuenta, kMaxVisible) != 0)
    return -1;
  if (LineaComando::programa(linea_comando).empty() || tipo_inicio < INICIO_AUTOMATICO ||
      tipo_inicio > INICIO_DESHABILITADO || control_errores < ERRORES_IGNORAR ||
      control_errores > ERRORES_CRITICO || dependencias.size() > kMaxDependencias)
    return fija_error(EINVAL, "The parameter is incorrect.");
  for (const std::string& d : dependencias)
    if (valida_nombre(d) != 0) return -1;
  // The reset empties the description and failure actions too, so nothing of an earlier
  // registration remains. The arguments must not refer to members of r, which are cleared here
  // before the copy.
  r = ConfiguracionServicio();
  r.nombre = nombre;
  r.nombre_visible = nombre_visible.empty() ? nombre : nombre_visible;
  r.linea_comando = linea_comando;
  r.tipo_inicio = tipo_inicio;
  r.control_errores = control_errores;
  r.dependencias = dependencias;
  r.cuenta = cuenta.empty() ? "LocalSystem" : cuenta;
  return 0;
}

}  // namespace ZEV
