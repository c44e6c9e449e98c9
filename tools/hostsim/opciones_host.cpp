#include "tools/hostsim/opciones_host.h"

#include <cstdlib>
#include <cstring>

#include "agent/proto/respuesta_7.h"
#include "tools/simcomun/numero_opcion.h"

const char* const USO_HOSTSIM =
    "uso: hostsim [opciones]\n"
    "  --port P            listen on P (repeatable; 0 = any free port); prints \"LISTENING <port>\"\n"
    "  --bind ADDR         listening address (default 127.0.0.1)\n"
    "  --echo MODE         none | record | block1 | block3 (default record)\n"
    "  --fix               FIX units, echoed unchanged (no presentation, no heartbeats)\n"
    "  --date YYMMDD       date of the reply to 0007 (default today)\n"
    "  --session N         first session number (default 1, +1 per presentation)\n"
    "  --cipher S|N        enciphering flag of the reply (default N)\n"
    "  --key-text TEXT     fixed text of the session key (default: $HOSTSIM_KEY_TEXT or the built-in one)\n"
    "  --no-reply          do not answer the presentation\n"
    "  --heartbeat-ms MS   send a heartbeat every MS milliseconds on each session\n"
    "  --script FILE       steps to play on each session after the reply\n"
    "  --close-after N     close a session after N data units\n"
    "  --once              exit when the first session that carried data ends\n"
    "  --exit-after S      exit after S seconds (--exit-after-ms MS in milliseconds)\n"
    "  --stats-file FILE   write the summary line there on exit\n"
    "  -v                  print every unit received, decoded\n"
    "stdin commands: close [N] | send all|N <script step> | stats\n";

using sim::numero;

bool lee_opciones(int argc, char** argv, Opciones_Host& o, std::string& error) {
  if (const char* k = std::getenv("HOSTSIM_KEY_TEXT")) o.texto_clave = k;
  if (o.texto_clave.empty()) o.texto_clave = TEXTO_CLAVE_DEFECTO;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto valor = [&](const char*& v) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    const char* v = nullptr;
    long long n = 0;
    if (a == "-v") {
      o.detalle = true;
    } else if (a == "--fix") {
      o.fix = true;
    } else if (a == "--no-reply") {
      o.responder = false;
    } else if (a == "--once") {
      o.una_vez = true;
    } else if (a == "--port") {
      if (!valor(v) || !numero(v, 0, 65535, n)) return error = "--port needs 0..65535", false;
      o.puertos.push_back(static_cast<int>(n));
    } else if (a == "--bind") {
      if (!valor(v)) return false;
      o.direccion = v;
    } else if (a == "--echo") {
      if (!valor(v)) return false;
      std::string m = v;
      if (m == "none") o.eco = Opciones_Host::Eco::ninguno;
      else if (m == "record") o.eco = Opciones_Host::Eco::registro;
      else if (m == "block1") o.eco = Opciones_Host::Eco::bloque1;
      else if (m == "block3") o.eco = Opciones_Host::Eco::bloque3;
      else return error = "--echo: none, record, block1 or block3", false;
    } else if (a == "--date") {
      if (!valor(v) || std::strlen(v) != 6 || std::strspn(v, "0123456789") != 6)
        return error = "--date needs six digits YYMMDD", false;
      o.fecha = v;
    } else if (a == "--session") {
      if (!valor(v) || !numero(v, 0, 9999999999LL, n)) return error = "--session needs 0..9999999999", false;
      o.sesion_inicial = n;
    } else if (a == "--cipher") {
      if (!valor(v) || (std::strcmp(v, "S") && std::strcmp(v, "N"))) return error = "--cipher needs S or N", false;
      o.cifrado = v[0];
    } else if (a == "--key-text") {
      if (!valor(v) || !*v) return error = "--key-text needs a text", false;
      o.texto_clave = v;
    } else if (a == "--heartbeat-ms") {
      if (!valor(v) || !numero(v, 0, 86400000, n)) return error = "--heartbeat-ms needs milliseconds", false;
      o.latido_ms = static_cast<int>(n);
    } else if (a == "--script") {
      if (!valor(v)) return false;
      o.guion = v;
    } else if (a == "--close-after") {
      if (!valor(v) || !numero(v, 0, 1LL << 40, n)) return error = "--close-after needs a count", false;
      o.cerrar_tras = static_cast<long>(n);
    } else if (a == "--exit-after-ms") {
      if (!valor(v) || !numero(v, 0, 86400000, n)) return error = "--exit-after-ms needs milliseconds", false;
      o.salir_tras_ms = static_cast<int>(n);
    } else if (a == "--exit-after") {
      if (!valor(v)) return false;
      const double seg = std::atof(v);
      if (seg <= 0 || seg > 86400) return error = "--exit-after needs seconds (0 < S <= 86400)", false;
      o.salir_tras_ms = static_cast<int>(seg * 1000);
    } else if (a == "--stats-file") {
      if (!valor(v)) return false;
      o.archivo_stats = v;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  if (o.puertos.empty()) o.puertos.push_back(0);
  return true;
}
