/*
 * Turns the command line into the settings of a client session. Each option is checked on its own
 * as it is read, and the rules that join several options wait until the loop is over, so the order
 * of the options does not matter to them. The first failure stops the reading with a message in
 * error, and the options read before it stay set.
 */
#include "tools/clientsim/opciones_cliente.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "tools/simcomun/linea_opciones.h"
#include "tools/simcomun/registro_prueba.h"

// Defaults and minimum sizes are written out here as plain text, so a change to Opciones_Cliente
// or to the minimum constants has to be repeated in it.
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

// The key text gets its initial value before the loop, so that --key-text replaces it.
bool lee_opciones(int argc, char** argv, Opciones_Cliente& o, std::string& error) {
  o.texto_clave = sim::texto_clave_inicial("CLIENTSIM_KEY_TEXT");
  // Remembers an explicit --size, because --fix may come later and has a default size of its own.
  bool tamano_dado = false;
  sim::Linea_opciones l(argc, argv, error);
  while (l.siguiente()) {
    const std::string& a = l.opcion();
    const char* v = nullptr;
    bool bien = true;
    if (a == "-v") o.detalle = true;
    else if (a == "--fix") o.fix = true;
    else if (a == "--random") o.aleatorio = true;
    else if (a == "--present") o.presentar = true;
    else if (a == "--host") bien = l.texto(o.host);
    else if (a == "--port") bien = l.numero(1, 65535, o.puerto, "--port needs 1..65535");
    else if (a == "--agent") {
      // The code fills exactly four bytes of every test record, hence the fixed length.
      if (!l.valor(v) || std::strlen(v) != 4) return l.falla("--agent needs four characters");
      // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
      for (const char* c = v; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c))) return l.falla("--agent: letters and digits only");
      o.agente = v;
    } else if (a == "--count") bien = l.numero(0, 1LL << 40, o.cantidad, "--count needs a count");
    else if (a == "--size") {
      // This range holds for both kinds of message; the stricter minimum depends on --fix and is
      // checked after the loop.
      bien = l.numero(5, 10000, o.tamano, "--size needs 5..10000");
      tamano_dado = true;
    } else if (a == "--rate") {
      if (!l.valor(v)) return false;
      o.tasa = std::atof(v);
      if (o.tasa < 0) return l.falla("--rate must not be negative");
    } else if (a == "--file") bien = l.texto(o.archivo);
    else if (a == "--heartbeat-every") bien = l.numero(0, 1LL << 30, o.latido_cada, "--heartbeat-every needs a count");
    else if (a == "--version-line") bien = l.texto(o.version);
    else if (a == "--agent-id") {
      if (!l.valor(v) || std::strlen(v) != 10) return l.falla("--agent-id needs ten characters");
      o.agente_id = v;
    } else if (a == "--blocks") bien = l.numero(0, 1000, o.por_bloque, "--blocks needs 0..1000");
    else if (a == "--date") {
      // Only the form is checked, six digits and nothing else, so 991399 passes although it is no
      // calendar date.
      if (!l.valor(v) || std::strlen(v) != 6 || std::strspn(v, "0123456789") != 6)
        return l.falla("--date needs six digits YYMMDD");
      o.fecha = v;
    } else if (a == "--key-text") {
      if (!l.valor(v) || !*v) return l.falla("--key-text needs a text");
      o.texto_clave = v;
    } else if (a == "--cipher") {
      // strcmp gives nonzero for a difference, so the test fails a value that is neither S nor N.
      if (!l.valor(v) || (std::strcmp(v, "S") && std::strcmp(v, "N"))) return l.falla("--cipher needs S or N");
      o.cifrado = v[0] == 'S';
    } else if (a == "--expect") bien = l.numero(0, 1LL << 40, o.esperados, "--expect needs a count");
    else if (a == "--wait-ms") bien = l.numero(0, 3600000, o.espera_ms, "--wait-ms needs milliseconds");
    else if (a == "--stats-file") bien = l.texto(o.archivo_stats);
    else return l.falla("unknown option " + a);
    if (!bien) return false;
  }
  // The option accepts 1 to 65535, so a 0 here can only mean that no port was given.
  if (o.puerto == 0) return error = "--port is required", false;
  // --fix alone gives 128 bytes, while --size 100 with --fix keeps 100 in either order.
  if (o.fix && !tamano_dado) o.tamano = 128;
  const size_t minimo = o.fix ? MIN_FIX_PRUEBA : MIN_REGISTRO_PRUEBA;
  // With a file each record takes its size from its line, so the minimum does not apply.
  if (o.archivo.empty() && o.tamano < minimo)
    return error = "--size must be at least " + std::to_string(minimo), false;
  if (o.fix && o.tamano > 9993) return error = "--size of a FIX message is at most 9993", false;
  // A negative value means --expect was not given. --count 50 then expects 50 echoes, and a file
  // expects 0, which makes the receiver listen for the whole wait. An explicit --expect 0 is kept
  // and has the same effect.
  if (o.esperados < 0) o.esperados = o.archivo.empty() ? o.cantidad : 0;
  return true;
}
