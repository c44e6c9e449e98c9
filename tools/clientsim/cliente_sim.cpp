/*
 * Runs one client session with two threads: the calling thread presents itself and sends, while a
 * receiver thread splits the incoming stream into units, opens blocks and tallies the echoes. Test
 * records carry a sequence number and a send time, so an echo can be checked and timed without a
 * table of sends. The threads hand over through atomic flags that announce the reply with its key,
 * the end of sending and the end of receiving. The summary is made after the receiver is joined,
 * because its counters are plain variables.
 */
#include "tools/clientsim/cliente_sim.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

#include "agent/proto/divisor_unidades.h"
#include "agent/proto/respuesta_7.h"
#include "agent/proto/unidad.h"
#include "libqor/util/utilidades.h"
#include "tools/simcomun/fecha_hora.h"
#include "tools/simcomun/registro_prueba.h"

namespace {

constexpr size_t LOTE = 32 * 1024;  // bytes gathered before one write at full speed

}  // namespace

// Keeps a reference to the options, so they must outlive the session. The latency store gets the
// count only from 1 to 16777215, otherwise 0, and visto_ stays empty when the records come from a
// file. A date given up front keys both codecs before any reply arrives.
Cliente_Sim::Cliente_Sim(const Opciones_Cliente& o)
    : o_(o), latencias_(static_cast<size_t>(o.cantidad > 0 && o.cantidad < (1 << 24) ? o.cantidad : 0)) {
  if (o_.cantidad > 0 && o_.archivo.empty()) visto_.assign(static_cast<size_t>(o_.cantidad), 0);
  if (!o_.fecha.empty()) {
    deriva_clave_sesion(o_.texto_clave.c_str(), o_.fecha.c_str(), clave_);
    codec_tx_.set_clave(clave_, sizeof clave_);
    codec_rx_.set_clave(clave_, sizeof clave_);
  }
}

// A damaged record still marks its sequence as seen, so it is not reported missing as well. A
// sequence outside visto_ counts as corrupt and leaves the last arrival time and the latencies
// alone. Arrivals 0, 2, 1, 1 give three unique, one out of order (1 is below the highest seen, 2)
// and one duplicate.
void Cliente_Sim::cuenta(uint64_t secuencia, uint64_t tiempo_ns, bool intacto) {
  ++recibidos_;
  if (!intacto) ++corruptos_;
  if (secuencia >= visto_.size()) {
    ++corruptos_;
    return;
  }
  const uint64_t ahora = ahora_ns();
  ultimo_rx_ns_ = ahora;
  if (visto_[secuencia]) {
    ++duplicados_;
    return;
  }
  visto_[secuencia] = 1;
  ++unicos_;
  if (static_cast<long long>(secuencia) < max_visto_) ++desordenados_;
  else max_visto_ = static_cast<long long>(secuencia);
  // The subtraction is unsigned: a stamp later than the present would wrap to a huge latency, so
  // it is left out.
  if (ahora > tiempo_ns) latencias_.agrega(ahora - tiempo_ns);
}

void Cliente_Sim::procesa_registro(const unsigned char* p, size_t n) {
  uint64_t s = 0, t = 0;
  bool intacto = true;
  const bool nuestro = o_.fix ? lee_fix_prueba(p, n, s, t, intacto) : lee_registro_prueba(p, n, s, t, o_.aleatorio, intacto);
  if (nuestro) {
    if (o_.detalle) out_.linea("RX %s %zu seq=%llu%s", o_.fix ? "FIX" : "REGISTRO", n, static_cast<unsigned long long>(s),
                               intacto ? "" : " CORRUPTO");
    cuenta(s, t, intacto);
    return;
  }
  // Only the first reply is taken; respondido_ sends a later one to the other units, so the key
  // cannot change while the sender uses it.
  if (!o_.fix && o_.presentar && !respondido_ && es_mensaje_7(p, n) && n >= 42) {
    Respuesta7 r;
    lee_respuesta_7(p, r);
    out_.linea("RESPUESTA sesion=%s fecha=%s cifrado=%c", r.sesion, r.fecha, r.cifrado);
    cifra_sesion_ = r.cifrado == 'S';
    if (cifra_sesion_) {
      deriva_clave_sesion(o_.texto_clave.c_str(), r.fecha, clave_);
      codec_rx_.set_clave(clave_, sizeof clave_);
    }
    // Must come last: the release store makes cifra_sesion_ and clave_ visible to the sending
    // thread once it sees the flag.
    respondido_.store(true, std::memory_order_release);
    return;
  }
  ++otros_;
  if (o_.detalle) out_.linea("RX OTRO %zu %s", n, texto_visible(p + 4 < p + n ? p + 4 : p, n > 4 ? n - 4 : n, o_.fix).c_str());
}

void Cliente_Sim::procesa_unidad(const unsigned char* p, size_t n, int clase, unsigned char tipo) {
  if (clase == static_cast<int>(ClaseUnidad::latido)) {
    ++latidos_;
    if (o_.detalle) out_.linea("RX LATIDO");
    return;
  }
  if (clase != static_cast<int>(ClaseUnidad::bloque) || o_.fix) {
    if (clase == static_cast<int>(ClaseUnidad::bloque)) ++bloques_;
    procesa_registro(p, n);
    return;
  }
  ++bloques_;
  const bool cifra = o_.presentar ? cifra_sesion_ : o_.cifrado;
  // Type 2 is always deciphered, type 3 only if the reply said S, or --cipher did when there was
  // no presentation. Other types go straight to expansion.
  const bool descifrar = tipo == 2 || (tipo == 3 && cifra);
  if (descifrar && !codec_rx_.tiene_clave()) {
    ++errores_;
    out_.linea("ERROR bloque tipo %d cifrado y sin clave (use --date)", tipo);
    return;
  }
  const int rc = codec_rx_.decodifica(p, n, descifrar);
  if (rc != 0) {
    ++errores_;
    out_.linea("ERROR bloque tipo %d de %zu bytes: %s", tipo, n, rc == -1 ? "no se pudo descifrar" : "no se pudo descomprimir");
    return;
  }
  if (o_.detalle) out_.linea("RX BLOQUE tipo=%d %zu bytes, %zu de registros", tipo, n, codec_rx_.longitud_registros());
  const unsigned char* r = codec_rx_.registros();
  size_t resto = codec_rx_.longitud_registros();
  while (resto > 0) {
    Unidad u;
    const int k = siguiente_unidad(r, resto, u);
    // A block may hold nothing but whole records. A heartbeat, a nested block or a cut tail ends
    // the walk with one error, and the records already taken from the block stay counted.
    if (k <= 0 || u.clase != ClaseUnidad::registro) {
      ++errores_;
      out_.linea("ERROR bloque con contenido que no son registros enteros: %s", hexa_corto(r, resto).c_str());
      return;
    }
    procesa_registro(r, static_cast<size_t>(k));
    r += k;
    resto -= static_cast<size_t>(k);
  }
}

// Body of the receiver thread. It ends when enough unique echoes are in, when the wait after
// sending runs out, when the connection closes or fails, or when the stream cannot be split. With
// no expected count only the last three apply.
void Cliente_Sim::recibe() {
  DivisorUnidades divisor(o_.fix ? DivisorUnidades::Modo::fix : DivisorUnidades::Modo::registros);
  const int fd = fd_.fd();
  for (;;) {
    if (o_.esperados > 0 && unicos_ >= o_.esperados) break;
    if (envio_terminado_ && ahora_ns() > fin_envio_ns_ + static_cast<uint64_t>(o_.espera_ms) * 1000000ULL) break;
    // The 20 ms limit brings the loop back to the two end conditions above even when nothing
    // arrives.
    pollfd pf{fd, POLLIN, 0};
    const int pr = ::poll(&pf, 1, 20);
    if (pr < 0 && errno != EINTR) break;
    if (pr <= 0) continue;
    const ssize_t n = ::recv(fd, divisor.espacio(), divisor.libre(), 0);
    if (n == 0) {
      cerrado_por_peer_ = true;
      out_.linea("DESCONEXION el peer cerro la conexion");
      break;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      cerrado_por_peer_ = true;
      out_.linea("DESCONEXION %s", std::strerror(errno));
      break;
    }
    divisor.agrega(static_cast<size_t>(n));
    const unsigned char* p = nullptr;
    Unidad u;
    int r;
    while ((r = divisor.siguiente(p, u)) == 1) procesa_unidad(p, u.longitud, static_cast<int>(u.clase), u.tipo_bloque);
    // After an invalid unit the start of the next one is unknown, so reception stops instead of
    // trying to resynchronise.
    if (r < 0) {
      ++errores_;
      out_.linea("ERROR flujo invalido recibido: %s", hexa_corto(divisor.datos_pendientes(), divisor.pendientes()).c_str());
      break;
    }
  }
  // Set after cerrado_por_peer_, a plain bool that the sender reads only once it has seen this
  // flag.
  receptor_terminado_ = true;
}

// Needs the receiver thread running, since that thread parses the reply. This side polls the flag
// every 2 ms and gives up at the limit or as soon as the receiver ends.
bool Cliente_Sim::presentarse() {
  unsigned char p[600];
  const int n = construye_presentacion(p, sizeof p, o_.agente.c_str(), fecha_hora_local().c_str(), o_.version.c_str(),
                                       o_.agente_id.c_str());
  if (n < 0 || !envia_todo(fd_.fd(), p, static_cast<size_t>(n))) {
    out_.linea("ERROR no se pudo enviar la presentacion");
    return false;
  }
  // The reply gets at least five seconds, whatever the echo wait is.
  const uint64_t limite = ahora_ns() + static_cast<uint64_t>(std::max(o_.espera_ms, 5000)) * 1000000ULL;
  while (!respondido_.load(std::memory_order_acquire)) {
    if (receptor_terminado_ || ahora_ns() > limite) {
      out_.linea("ERROR sin respuesta a la presentacion");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The sender keys its own codec here, so that codec_tx_ is touched by this thread alone and
  // codec_rx_ by the receiver alone.
  if (cifra_sesion_) codec_tx_.set_clave(clave_, sizeof clave_);
  return true;
}

// Records pass through up to two buffers: crudo gathers them for a block, lote gathers finished
// units for one write. Whatever enters lote goes out in that order.
bool Cliente_Sim::envia_registros() {
  std::vector<unsigned char> lote;
  lote.reserve(LOTE + 2 * MAX_UNIDAD);
  std::vector<unsigned char> crudo;  // records gathered for the next block
  int en_bloque = 0;
  std::vector<unsigned char> registro(o_.tamano);
  const bool cifrar_bloques = cifra_sesion_ && codec_tx_.tiene_clave();
  const int fd = fd_.fd();

  // Blocks are type 2 and enciphered when the reply asked for it, otherwise type 1. With nothing
  // gathered it succeeds at once, so callers need not check whether blocks are in use.
  auto cierra_bloque = [&]() {
    if (crudo.empty()) return true;
    if (codec_tx_.codifica(crudo.data(), crudo.size(), cifrar_bloques ? 2 : 1, cifrar_bloques, lote) != 0) {
      out_.linea("ERROR no se pudo armar un bloque de %zu bytes", crudo.size());
      return false;
    }
    crudo.clear();
    en_bloque = 0;
    return true;
  };
  auto escribe = [&]() {
    if (lote.empty()) return true;
    const bool ok = envia_todo(fd, lote.data(), lote.size());
    lote.clear();
    if (!ok) out_.linea("ERROR envio interrumpido: %s", std::strerror(errno));
    return ok;
  };

  // Records from a file: one per line.
  std::vector<std::string> lineas;
  if (!o_.archivo.empty()) {
    std::ifstream f(o_.archivo);
    if (!f) {
      out_.linea("ERROR no se puede abrir %s", o_.archivo.c_str());
      return false;
    }
    std::string l;
    while (std::getline(f, l))
      if (!l.empty() && l.size() <= 9995) lineas.push_back(l);
  }
  const long total = o_.archivo.empty() ? o_.cantidad : static_cast<long>(lineas.size());
  inicio_ns_ = ahora_ns();
  for (long i = 0; i < total; ++i) {
    if (o_.tasa > 0) {
      // Targets count from the start, not from the previous record, so a late record does not
      // delay the rest: at 200 per second record 10 is due 50 ms after the start.
      const uint64_t objetivo = inicio_ns_ + static_cast<uint64_t>(static_cast<double>(i) * 1e9 / o_.tasa);
      // Everything gathered leaves before the wait, so a paced record is not held back by
      // batching. With a rate set, a block therefore closes with one record.
      if (!cierra_bloque() || !escribe()) return false;
      const uint64_t ahora = ahora_ns();
      if (objetivo > ahora) std::this_thread::sleep_for(std::chrono::nanoseconds(objetivo - ahora));
    }
    if (o_.latido_cada > 0 && i > 0 && i % o_.latido_cada == 0) {
      // The open block goes first, so that the heartbeat keeps its place after the earlier
      // records. With K = 3 and 7 records, heartbeats precede records 3 and 6, counting from 0.
      if (!cierra_bloque()) return false;
      lote.insert(lote.end(), LATIDO, LATIDO + LONGITUD_LATIDO);
    }
    size_t n = o_.tamano;
    if (!o_.archivo.empty()) {
      n = lineas[static_cast<size_t>(i)].size() + 4;
      registro.resize(n < PREFIJO_UNIDAD ? PREFIJO_UNIDAD : n);
      // The prefix holds the unit's length less one: the line HELLO makes 9 bytes and the value 8.
      // The longest line kept, 9995 characters, makes 9999 bytes.
      escribe_digitos(registro.data(), static_cast<int>(n) - 1);
      ascii_a_ebcdic(lineas[static_cast<size_t>(i)].data(), registro.data() + 4, static_cast<int>(n) - 4);
    } else if (o_.fix) {
      escribe_fix_prueba(registro.data(), n, static_cast<uint64_t>(i), ahora_ns());
    } else {
      // The stamp is taken when the record is built, so the measured round trip includes any time
      // spent in crudo and lote.
      escribe_registro_prueba(registro.data(), n, o_.agente.c_str(), static_cast<uint64_t>(i), ahora_ns(), o_.aleatorio);
    }
    if (o_.por_bloque > 0 && !o_.fix) {
      // Closes the block beforehand if this record would push it past the codec's limit, so a
      // block can hold fewer than K records.
      if (crudo.size() + n > Codec_Bloques::MAX_CRUDO && !cierra_bloque()) return false;
      crudo.insert(crudo.end(), registro.begin(), registro.begin() + static_cast<long>(n));
      if (++en_bloque >= o_.por_bloque && !cierra_bloque()) return false;
    } else {
      lote.insert(lote.end(), registro.begin(), registro.begin() + static_cast<long>(n));
    }
    ++enviados_;
    if (lote.size() >= LOTE && !escribe()) return false;
    // A receiver that ended because it had all its echoes does not stop the sending; a closed
    // connection does.
    if (receptor_terminado_ && cerrado_por_peer_) return false;
  }
  return cierra_bloque() && escribe();
}

// Time runs from the start of sending to the last echo whose sequence was in range, so 1000 unique
// echoes over 2 s print as rps=500. It stays 0 when none arrived.
int Cliente_Sim::resumen() {
  const long faltantes = o_.esperados > 0 ? o_.esperados - unicos_ : 0;
  const double segundos = ultimo_rx_ns_ > inicio_ns_ ? static_cast<double>(ultimo_rx_ns_ - inicio_ns_) / 1e9 : 0;
  char linea[512];
  std::snprintf(linea, sizeof linea,
                "RESUMEN enviados=%ld recibidos=%ld unicos=%ld faltantes=%ld duplicados=%ld desordenados=%ld "
                "corruptos=%ld otros=%ld latidos=%ld bloques=%ld errores=%ld cerrado_por_peer=%d "
                "p50_us=%.1f p99_us=%.1f max_us=%.1f rps=%.0f",
                enviados_.load(), recibidos_, unicos_, faltantes > 0 ? faltantes : 0, duplicados_, desordenados_,
                corruptos_, otros_, latidos_, bloques_, errores_, cerrado_por_peer_ ? 1 : 0,
                latencias_.percentil_us(50), latencias_.percentil_us(99), latencias_.maximo_us(),
                segundos > 0 ? static_cast<double>(unicos_) / segundos : 0.0);
  out_.linea("%s", linea);
  if (!o_.archivo_stats.empty()) {
    if (FILE* f = std::fopen(o_.archivo_stats.c_str(), "w")) {
      std::fprintf(f, "%s\n", linea);
      std::fclose(f);
    }
  }
  // Other units, heartbeats and blocks are reported but do not affect the verdict.
  const bool ok = faltantes <= 0 && duplicados_ == 0 && desordenados_ == 0 && corruptos_ == 0 && errores_ == 0;
  return ok ? 0 : 1;
}

// Returns 2 without a connection, 1 if presenting or sending failed, otherwise the verdict of the
// summary. The summary is printed even after a failed send.
int Cliente_Sim::ejecuta() {
  fd_ = conecta(o_.host, o_.puerto);
  if (!fd_.valido()) {
    out_.linea("ERROR no se puede conectar a %s:%d: %s", o_.host.c_str(), o_.puerto, std::strerror(errno));
    return 2;
  }
  sin_retardo(fd_.fd());
  out_.linea("CONECTADO %s", texto_peer(fd_.fd()).c_str());
  std::thread receptor([this] { recibe(); });
  bool ok = !o_.presentar || presentarse();
  if (ok) ok = envia_registros();
  fin_envio_ns_ = ahora_ns();
  // The time must be stored before this flag: a receiver that saw the flag with the time still 0
  // would take the wait as over and quit at once.
  envio_terminado_ = true;
  // The socket is closed only after the join, because the receiver polls it until it ends.
  receptor.join();
  ::shutdown(fd_.fd(), SHUT_RDWR);
  fd_.cierra();
  const int rc = resumen();
  return ok ? rc : 1;
}
