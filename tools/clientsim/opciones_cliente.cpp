#include "tools/clientsim/opciones_cliente.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "agent/proto/respuesta_7.h"
#include "tools/simcomun/registro_prueba.h"
#include "tools/simcomun/numero_opcion.h"

const char* const USO_CLIENTSIM =
    "uso: clientsim --port P [opciones]\n"
    "  --host H            agent (or host) address (default 127.0.0.1)\n"
    "  --agent CODE        four-character market-agent code (default AB12)\n"
    "  --count N           records to send (default 10)\n"
    "  --size S            bytes per record (default 100; at least 28, FIX at least 64)\n"
    "  --rate R            records per second (default: as fast as possible)\n"
    "  --file F            send each line of F as a record instead\n"
    "  --fix               send FIX messages\n"
    "  --random            incompressible record filler\n"
    "  --heartbeat-every K send a heartbeat with every K-th record\n"
    "  --present           send the presentation 0007 first and wait for the reply\n"
    "  --version-line T    --agent-id ID   fields of that presentation\n"
    "  --blocks K          send K records per block (type 2 when the reply said S)\n"
    "  --date YYMMDD       the reply's date, to derive the session key\n"
    "  --key-text TEXT     fixed text of the key (default: $CLIENTSIM_KEY_TEXT or the built-in one)\n"
    "  --cipher S|N        whether type-3 blocks arrive enciphered (default N)\n"
    "  --expect N          echoed records to wait for (default: --count)\n"
    "  --wait-ms MS        longest wait for them after sending (default 5000)\n"
    "  --stats-file FILE   write the summary line there\n"
    "  -v                  print every unit received\n"
    "exit status: 0 all checks passed, 1 a check failed, 2 usage or connection error\n";

using sim::numero;

bool lee_opciones(int argc, char** argv, Opciones_Cliente& o, std::string& error) {
  if (const char* k = std::getenv("CLIENTSIM_KEY_TEXT")) o.texto_clave = k;
  if (o.texto_clave.empty()) o.texto_clave = TEXTO_CLAVE_DEFECTO;
  bool tamano_dado = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const char* v = nullptr;
    auto valor = [&]() {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    long long n = 0;
    if (a == "-v") o.detalle = true;
    else if (a == "--fix") o.fix = true;
    else if (a == "--random") o.aleatorio = true;
    else if (a == "--present") o.presentar = true;
    else if (a == "--host") { if (!valor()) return false; o.host = v; }
    else if (a == "--port") {
      if (!valor() || !numero(v, 1, 65535, n)) return error = "--port needs 1..65535", false;
      o.puerto = static_cast<int>(n);
    } else if (a == "--agent") {
      if (!valor() || std::strlen(v) != 4) return error = "--agent needs four characters", false;
      for (const char* c = v; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c))) return error = "--agent: letters and digits only", false;
      o.agente = v;
    } else if (a == "--count") {
      if (!valor() || !numero(v, 0, 1LL << 40, n)) return error = "--count needs a count", false;
      o.cantidad = static_cast<long>(n);
    } else if (a == "--size") {
      if (!valor() || !numero(v, 5, 10000, n)) return error = "--size needs 5..10000", false;
      o.tamano = static_cast<size_t>(n);
      tamano_dado = true;
    } else if (a == "--rate") {
      if (!valor()) return false;
      o.tasa = std::atof(v);
      if (o.tasa < 0) return error = "--rate must not be negative", false;
    } else if (a == "--file") { if (!valor()) return false; o.archivo = v; }
    else if (a == "--heartbeat-every") {
      if (!valor() || !numero(v, 0, 1LL << 30, n)) return error = "--heartbeat-every needs a count", false;
      o.latido_cada = static_cast<int>(n);
    } else if (a == "--version-line") { if (!valor()) return false; o.version = v; }
    else if (a == "--agent-id") {
      if (!valor() || std::strlen(v) != 10) return error = "--agent-id needs ten characters", false;
      o.agente_id = v;
    } else if (a == "--blocks") {
      if (!valor() || !numero(v, 0, 1000, n)) return error = "--blocks needs 0..1000", false;
      o.por_bloque = static_cast<int>(n);
    } else if (a == "--date") {
      if (!valor() || std::strlen(v) != 6 || std::strspn(v, "0123456789") != 6)
        return error = "--date needs six digits YYMMDD", false;
      o.fecha = v;
    } else if (a == "--key-text") {
      if (!valor() || !*v) return error = "--key-text needs a text", false;
      o.texto_clave = v;
    } else if (a == "--cipher") {
      if (!valor() || (std::strcmp(v, "S") && std::strcmp(v, "N"))) return error = "--cipher needs S or N", false;
      o.cifrado = v[0] == 'S';
    } else if (a == "--expect") {
      if (!valor() || !numero(v, 0, 1LL << 40, n)) return error = "--expect needs a count", false;
      o.esperados = static_cast<long>(n);
    } else if (a == "--wait-ms") {
      if (!valor() || !numero(v, 0, 3600000, n)) return error = "--wait-ms needs milliseconds", false;
      o.espera_ms = static_cast<int>(n);
    } else if (a == "--stats-file") { if (!valor()) return false; o.archivo_stats = v; }
    else return error = "unknown option " + a, false;
  }
  if (o.puerto == 0) return error = "--port is required", false;
  if (o.fix && !tamano_dado) o.tamano = 128;
  const size_t minimo = o.fix ? MIN_FIX_PRUEBA : MIN_REGISTRO_PRUEBA;
  if (o.archivo.empty() && o.tamano < minimo)
    return error = "--size must be at least " + std::to_string(minimo), false;
  if (o.fix && o.tamano > 9993) return error = "--size of a FIX message is at most 9993", false;
  if (o.esperados < 0) o.esperados = o.archivo.empty() ? o.cantidad : 0;
  return true;
}
