/*
 * Reads the step language of scripts and control commands, and turns steps into bytes. lee_guion
 * feeds a file line by line to lee_linea_guion, which splits a step at '+' and has lee_item parse
 * each piece. Later genera_paso walks the parsed items and appends their bytes to one buffer, so
 * joined units leave together. Waits are only recorded here; the caller applies them.
 */
#include "tools/simcomun/guion.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "agent/proto/unidad.h"
#include "libqor/util/utilidades.h"

namespace {

// Accepts a whole decimal number within the range, leaving v alone otherwise. "12x" fails because
// strtol stops at the x; a number too large for long is clamped by strtol and then fails the range
// test.
bool entero(const std::string& t, int minimo, int maximo, int& v) {
  char* fin = nullptr;
  long x = std::strtol(t.c_str(), &fin, 10);
  if (t.empty() || *fin || x < minimo || x > maximo) return false;
  v = static_cast<int>(x);
  return true;
}

// Stripping '\r' lets files with CRLF line ends parse the same way.
std::string recorta(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

bool lee_item(const std::string& texto, Item_Guion& it, std::string& error) {
  std::istringstream in(texto);
  std::string palabra;
  in >> palabra;
  if (palabra == "latido") {
    it.clase = Item_Guion::Clase::latido;
  } else if (palabra == "registro") {
    std::string n;
    in >> n;
    if (!entero(n, static_cast<int>(PREFIJO_UNIDAD), static_cast<int>(MAX_UNIDAD), it.n)) {
      error = "registro needs a size of 5..10000";
      return false;
    }
    it.clase = Item_Guion::Clase::registro;
    // The rest of the piece is the text, inner spaces included. It cannot contain '+', which has
    // already split the line.
    std::getline(in, it.texto);
    it.texto = recorta(it.texto);
  } else if (palabra == "bloque1" || palabra == "bloque2" || palabra == "bloque3") {
    std::string k, n;
    in >> k >> n;
    if (!entero(k, 1, 1000, it.k) || !entero(n, static_cast<int>(PREFIJO_UNIDAD), static_cast<int>(MAX_UNIDAD), it.n)) {
      error = palabra + " needs <records 1..1000> <size 5..10000>";
      return false;
    }
    it.clase = Item_Guion::Clase::bloque;
    // Index 6 is the digit after "bloque", so "bloque2" gives 2.
    it.tipo = static_cast<unsigned char>(palabra[6] - '0');
  } else if (palabra == "hex") {
    std::string h, resto;
    while (in >> resto) h += resto;
    if (h.empty() || h.size() % 2) {
      error = "hex needs an even number of digits";
      return false;
    }
    for (size_t i = 0; i < h.size(); i += 2) {
      char* fin = nullptr;
      std::string par = h.substr(i, 2);
      long v = std::strtol(par.c_str(), &fin, 16);
      if (*fin) {
        error = "hex: not a hexadecimal digit in '" + par + "'";
        return false;
      }
      it.bytes.push_back(static_cast<unsigned char>(v));
    }
    it.clase = Item_Guion::Clase::hexa;
  } else {
    error = "unknown unit '" + palabra + "'";
    return false;
  }
  return true;
}

// Appends one record of exactly n bytes: four length digits holding n - 1, then the text in
// EBCDIC. For n = 80 the digits say 79 and 76 bytes remain for text; longer text is cut, shorter
// text is padded with 0x40, the EBCDIC space. The maximum of 10000 still fits, as 9999.
void genera_registro(int n, const std::string& texto, int& secuencia, std::vector<unsigned char>& s) {
  const size_t base = s.size();
  s.resize(base + static_cast<size_t>(n), 0x40);
  escribe_digitos(&s[base], n - 1);
  char def[16];
  std::string t = texto;
  if (t.empty()) {
    // Empty text gets a running label such as H000001; the caller's counter advances just in this
    // case.
    std::snprintf(def, sizeof def, "H%06d", ++secuencia);
    t = def;
  }
  const size_t cabe = static_cast<size_t>(n) - 4;
  const int m = static_cast<int>(t.size() < cabe ? t.size() : cabe);
  ascii_a_ebcdic(t.data(), &s[base + 4], m);
  // Byte 4 of a record is never 1, 2 or 3.
  if (s[base + 4] >= 1 && s[base + 4] <= 3) s[base + 4] = 0x40;
}

}  // namespace

// Returns 1 for a step, 0 for a line without one and -1 for an error. A wait on its own line is
// carried in espera_pendiente to the next step, so "@500" followed by "@250 latido" gives a step
// with 750 ms.
int lee_linea_guion(const std::string& linea_, Paso_Guion& paso, int& espera_pendiente, std::string& error) {
  std::string linea = recorta(linea_);
  if (linea.empty() || linea[0] == '#') return 0;
  if (linea[0] == '@') {
    size_t fin = linea.find_first_of(" \t");
    int ms = 0;
    // For "@500 latido" fin is 4, so three characters, "500", are converted.
    if (!entero(linea.substr(1, fin == std::string::npos ? std::string::npos : fin - 1), 0, 3600000, ms)) {
      error = "@ needs milliseconds";
      return -1;
    }
    espera_pendiente += ms;
    if (fin == std::string::npos) return 0;
    linea = recorta(linea.substr(fin));
  }
  paso = Paso_Guion();
  paso.espera_ms = espera_pendiente;
  if (linea == "cerrar") {
    paso.accion = Paso_Guion::Accion::cerrar;
  } else if (linea == "respuesta") {
    paso.accion = Paso_Guion::Accion::respuesta;
  } else {
    size_t inicio = 0;
    // With <=, a trailing '+' still yields an empty piece, which lee_item rejects instead of
    // letting it pass unnoticed.
    while (inicio <= linea.size()) {
      size_t mas = linea.find('+', inicio);
      std::string pieza = recorta(linea.substr(inicio, mas == std::string::npos ? std::string::npos : mas - inicio));
      Item_Guion it;
      if (!lee_item(pieza, it, error)) return -1;
      paso.items.push_back(std::move(it));
      if (mas == std::string::npos) break;
      inicio = mas + 1;
    }
  }
  // The step has taken the wait, so the next one starts from zero.
  espera_pendiente = 0;
  return 1;
}

bool lee_guion(const std::string& archivo, std::vector<Paso_Guion>& pasos, std::string& error) {
  std::ifstream f(archivo);
  if (!f) {
    error = "cannot open " + archivo;
    return false;
  }
  std::string linea;
  int numero = 0, espera = 0;
  while (std::getline(f, linea)) {
    // Blank and comment lines count too, so the number in an error matches the file.
    ++numero;
    Paso_Guion p;
    std::string e;
    int r = lee_linea_guion(linea, p, espera, e);
    if (r < 0) {
      error = "line " + std::to_string(numero) + ": " + e;
      return false;
    }
    if (r > 0) pasos.push_back(std::move(p));
  }
  return true;
}

// Stops at the first block that cannot be built, leaving the bytes of earlier items in salida.
bool genera_paso(const Paso_Guion& paso, Codec_Bloques& codec, bool cifra_sesion, int& secuencia,
                 std::vector<unsigned char>& salida) {
  std::vector<unsigned char> crudo;
  for (const Item_Guion& it : paso.items) {
    switch (it.clase) {
      case Item_Guion::Clase::latido:
        salida.insert(salida.end(), LATIDO, LATIDO + LONGITUD_LATIDO);
        break;
      case Item_Guion::Clase::registro:
        genera_registro(it.n, it.texto, secuencia, salida);
        break;
      case Item_Guion::Clase::hexa:
        salida.insert(salida.end(), it.bytes.begin(), it.bytes.end());
        break;
      case Item_Guion::Clase::bloque: {
        crudo.clear();
        for (int i = 0; i < it.k; ++i) genera_registro(it.n, "", secuencia, crudo);
        // Type 2 is enciphered whatever the session agreed, so it fails without a key; type 3
        // follows the session and type 1 stays plain.
        const bool cifrar = it.tipo == 2 || (it.tipo == 3 && cifra_sesion);
        // The size limit applies to the packed block, so many similar records may fit where varied
        // ones do not.
        if (codec.codifica(crudo.data(), crudo.size(), it.tipo, cifrar, salida) != 0) return false;
        break;
      }
    }
  }
  return true;
}
