/*
 * Turns the command line into the settings of the host simulator. Options are handled from left to
 * right: a repeated one replaces its earlier value, except --port, which adds another port each
 * time. The first bad option ends the reading with false and a message, and no rule here compares
 * one option with another.
 */
#include "tools/hostsim/opciones_host.h"

#include <cstdlib>
#include <cstring>

#include "tools/simcomun/linea_opciones.h"

// The defaults named here are plain text, so they must be changed together with the values they
// describe.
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

bool lee_opciones(int argc, char** argv, Opciones_Host& o, std::string& error) {
  // Set before the loop, so that the environment or built-in text remains only when --key-text is
  // absent.
  o.texto_clave = sim::texto_clave_inicial("HOSTSIM_KEY_TEXT");
  sim::Linea_opciones l(argc, argv, error);
  while (l.siguiente()) {
    const std::string& a = l.opcion();
    const char* v = nullptr;
    bool bien = true;
    if (a == "-v") {
      o.detalle = true;
    } else if (a == "--fix") {
      o.fix = true;
    } else if (a == "--no-reply") {
      o.responder = false;
    } else if (a == "--once") {
      o.una_vez = true;
    } else if (a == "--port") {
      // Read into a local first, so that a rejected number never reaches the list. Unlike the
      // client's port, 0 is allowed and asks for any free port.
      int p = 0;
      bien = l.numero(0, 65535, p, "--port needs 0..65535");
      if (bien) o.puertos.push_back(p);
    } else if (a == "--bind") {
      bien = l.texto(o.direccion);
    } else if (a == "--echo") {
      // The mode is matched whole and in lower case, so Record or block2 is refused rather than
      // replaced by the default.
      if (!l.valor(v)) return false;
      std::string m = v;
      if (m == "none") o.eco = Opciones_Host::Eco::ninguno;
      else if (m == "record") o.eco = Opciones_Host::Eco::registro;
      else if (m == "block1") o.eco = Opciones_Host::Eco::bloque1;
      else if (m == "block3") o.eco = Opciones_Host::Eco::bloque3;
      else return l.falla("--echo: none, record, block1 or block3");
    } else if (a == "--date") {
      // Both tests are needed: the length rules out extra characters and strspn rules out anything
      // but digits. Month and day are not checked.
      if (!l.valor(v) || std::strlen(v) != 6 || std::strspn(v, "0123456789") != 6)
        return l.falla("--date needs six digits YYMMDD");
      o.fecha = v;
    } else if (a == "--session") {
      // The limit is the largest number of ten digits.
      bien = l.numero(0, 9999999999LL, o.sesion_inicial, "--session needs 0..9999999999");
    } else if (a == "--cipher") {
      if (!l.valor(v) || (std::strcmp(v, "S") && std::strcmp(v, "N"))) return l.falla("--cipher needs S or N");
      // Kept as the letter itself, S or N, where the client simulator keeps a bool.
      o.cifrado = v[0];
    } else if (a == "--key-text") {
      if (!l.valor(v) || !*v) return l.falla("--key-text needs a text");
      o.texto_clave = v;
    } else if (a == "--heartbeat-ms") {
      bien = l.numero(0, 86400000, o.latido_ms, "--heartbeat-ms needs milliseconds");
    } else if (a == "--script") {
      // Only the path is stored here; the script is not opened while the options are read.
      bien = l.texto(o.guion);
    } else if (a == "--close-after") {
      bien = l.numero(0, 1LL << 40, o.cerrar_tras, "--close-after needs a count");
    } else if (a == "--exit-after-ms") {
      bien = l.numero(0, 86400000, o.salir_tras_ms, "--exit-after-ms needs milliseconds");
    } else if (a == "--exit-after") {
      if (!l.valor(v)) return false;
      // atof gives 0 for text that is not a number, so the range test refuses that as well.
      const double seg = std::atof(v);
      if (seg <= 0 || seg > 86400) return l.falla("--exit-after needs seconds (0 < S <= 86400)");
      // Fractions count down to the millisecond: 0.25 becomes 250 and 1.5 becomes 1500. The upper
      // limit gives 86400000, which fits an int and equals the limit of --exit-after-ms. Both
      // options write this field, so the later one wins.
      o.salir_tras_ms = static_cast<int>(seg * 1000);
    } else if (a == "--stats-file") {
      bien = l.texto(o.archivo_stats);
    } else {
      return l.falla("unknown option " + a);
    }
    // Common exit for the branches that only record their result in bien; the others return by
    // themselves.
    if (!bien) return false;
  }
  // Added after the loop, so that the free port is used only when no --port was given and not next
  // to the chosen ones.
  if (o.puertos.empty()) o.puertos.push_back(0);
  return true;
}
