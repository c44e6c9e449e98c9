/*
 * Runs the real agent binary in a temporary directory tree and plays the peers around it, so that
 * tests can drive it over loopback TCP and compare the bytes that pass. Instancia writes the
 * settings when constructed, and starts, stops and inspects the process. HostFalso accepts the
 * agent's connections, cuts what arrives into units and answers the opening message, while
 * ClienteLocal connects to a port as a local client. Both collect data on reader threads and share
 * it with the test under a mutex, with a condition variable behind most waits. The free functions
 * build records and blocks and turn received streams back into records for comparison.
 */
#include "comun/fixture_relay.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "agent/proto/armador_bloques.h"
#include "agent/proto/expansor_bloques.h"
#include "agent/proto/respuesta_7.h"
#include "agent/proto/unidad.h"
#include "libqor/util/utilidades.h"
#include "comun/loopback.h"

namespace relay_prueba {

namespace {

// Uses the steady clock, so a change of the system time cannot stretch or cut a wait. The values
// have meaning just as differences or when compared with each other.
int64_t ahora_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string binario_agente() {
  const char* otro = std::getenv("RELAY_TRAMEX_BIN");
  // A variable that is set but empty counts as unset, so the built-in path is used.
  return otro && *otro ? otro : TRAMEX_BIN;
}

bool copia(const std::string& de, const std::string& a) {
  std::ifstream in(de, std::ios::binary);
  std::ofstream out(a, std::ios::binary);
  // Copies contents but not permissions. Inserting an empty or unreadable source sets the stream's
  // fail bit, so both cases return false.
  out << in.rdbuf();
  return static_cast<bool>(out);
}

}  // namespace

bool espera(const std::function<bool()>& condicion, int ms) {
  const int64_t fin = ahora_ms() + ms;
  for (;;) {
    // The condition is tested before the clock, so it is tried at least once even with ms 0, and
    // once more after the last sleep.
    if (condicion()) return true;
    if (ahora_ms() >= fin) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int puerto_libre(const char* ip) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Port 0 lets the kernel choose, and getsockname then tells which port it took. A failed bind
  // leaves the result at 0.
  a.sin_port = 0;
  inet_pton(AF_INET, ip, &a.sin_addr);
  int puerto = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    socklen_t l = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    puerto = ntohs(a.sin_port);
  }
  ::close(fd);
  // The socket is already closed, so the port was free a moment ago but is not reserved for the
  // caller.
  return puerto;
}

// Returns the raw answer, status line and headers included. A failure before the answer gives an
// empty string, and a passed deadline gives what had arrived by then.
std::string http_get(int puerto, const std::string& ruta, int ms) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string();
  std::string r;
  if (conecta_loopback(fd, puerto)) {
    const std::string pedido = "GET " + ruta + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(pedido.size())) {
      // HTTP/1.0: the server closes when the answer is complete.
      const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      char b[4096];
      while (std::chrono::steady_clock::now() < fin) {
        pollfd p{fd, POLLIN, 0};
        // Short 100 ms polls let the loop look at its deadline even when the server stays silent.
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0) break;
        r.append(b, static_cast<size_t>(n));
      }
    }
  }
  ::close(fd);
  return r;
}

double muestra_prometheus(const std::string& texto, const std::string& muestra) {
  size_t i = 0;
  while ((i = texto.find(muestra + " ", i)) != std::string::npos) {
    // A match counts at the start of a line and with a space after the name, so a mention in a "#
    // HELP" line or inside a longer name is passed over. With a 7-character name at offset 0, the
    // number is parsed from offset 8.
    if (i == 0 || texto[i - 1] == '\n') return std::strtod(texto.c_str() + i + muestra.size() + 1, nullptr);
    ++i;
  }
  // A metric that is missing gives -1, which a caller cannot tell from a sample whose value is -1.
  return -1;
}

std::string a_ascii(const Bytes& b) {
  // The conversion is byte for byte, so the output has the same length and zero bytes survive.
  std::string s(b.size(), '\0');
  ebcdic_a_ascii(b.data(), &s[0], static_cast<int>(b.size()));
  return s;
}

Bytes a_ebcdic(const std::string& s) {
  Bytes b(s.size(), '\0');
  ascii_a_ebcdic(s.data(), &b[0], static_cast<int>(s.size()));
  return b;
}

Bytes registro(const std::string& agente, const std::string& texto, size_t total) {
  // An agent name longer than 4 characters is cut, but a shorter one is not padded, and the text
  // would then start earlier.
  std::string cuerpo = agente.substr(0, 4) + texto;
  if (cuerpo.size() < total - 4) cuerpo.append(total - 4 - cuerpo.size(), ' ');
  // The body is filled with blanks or cut to total - 4. The subtraction is unsigned, so total must
  // be at least 4.
  cuerpo.resize(total - 4);
  Bytes r(4, '\0');
  // The header states the length less one: a record of 100 bytes carries 99. It is written after
  // the conversion is set apart, because these 4 bytes do not go through EBCDIC.
  escribe_digitos(reinterpret_cast<unsigned char*>(&r[0]), static_cast<int>(total - 1));
  return r + a_ebcdic(cuerpo);
}

Bytes registro_aleatorio(const std::string& agente, uint32_t secuencia, size_t total, uint32_t semilla) {
  char num[16];
  std::snprintf(num, sizeof num, "%08u", secuencia);
  // Builds the readable start first: 4 header bytes, 4 of agent name and 8 digits of sequence make
  // exactly 16.
  Bytes r = registro(agente, num, 16);
  r.resize(total);
  // The header still states 15, from the 16-byte record, so it is written again for the full
  // length.
  escribe_digitos(reinterpret_cast<unsigned char*>(&r[0]), static_cast<int>(total - 1));
  // The same seed and sequence reproduce the same bytes, so a test can rebuild what it expects.
  // The multiplier is odd, which keeps the products of different sequences different modulo 2^32.
  std::mt19937 g(semilla ^ (secuencia * 2654435761u));
  for (size_t i = 16; i < total; ++i) r[i] = static_cast<char>(g() & 0xFF);
  return r;
}

Bytes latido() { return Bytes(reinterpret_cast<const char*>(LATIDO), LONGITUD_LATIDO); }

std::vector<Bytes> divide_unidades(const Bytes& flujo, Bytes* resto) {
  std::vector<Bytes> v;
  size_t off = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(flujo.data());
  while (off < flujo.size()) {
    Unidad u;
    int l = siguiente_unidad(p + off, flujo.size() - off, u);
    // Zero or a negative length ends the split. What is left, such as a unit that has arrived in
    // part, goes to resto when the caller asks for it.
    if (l <= 0) break;
    v.push_back(flujo.substr(off, static_cast<size_t>(l)));
    off += static_cast<size_t>(l);
  }
  if (resto) *resto = flujo.substr(off);
  return v;
}

int tipo_bloque(const Bytes& u) {
  // A block has 5 bytes in front of its contents, so anything that short has none and is not
  // treated as a block.
  if (u.size() <= 5) return 0;
  unsigned char t = static_cast<unsigned char>(u[4]);
  // The byte at offset 4 tells them apart: blocks have 1, 2 or 3 there, while a record has the
  // first letter of its agent name, for instance 0xC1 for an EBCDIC "A".
  return (t >= 1 && t <= 3) ? t : 0;
}

std::vector<Bytes> rafaga(size_t n, Bytes* flujo, uint32_t semilla) {
  std::vector<Bytes> v;
  v.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    v.push_back(registro_aleatorio("AB12", static_cast<uint32_t>(i), 100, semilla));
    // The records are appended, so bytes the caller already had in flujo stay in front.
    if (flujo) *flujo += v.back();
  }
  return v;
}

void serie(std::vector<Bytes>& registros, Bytes& flujo, const std::string& prefijo, int n, size_t largo,
           size_t paso) {
  for (int i = 0; i < n; ++i) {
    // Lengths grow by paso: largo 40, paso 10 and n 3 give 40, 50 and 60 bytes. Both outputs are
    // appended to, so calls can be chained.
    registros.push_back(registro("AB12", prefijo + std::to_string(i), largo + paso * static_cast<size_t>(i)));
    flujo += registros.back();
  }
}

std::vector<Bytes> trozos(const Bytes& flujo, size_t tam) {
  std::vector<Bytes> v;
  // The last piece may be shorter: 250 bytes in pieces of 100 give 100, 100 and 50. tam must not
  // be zero, or the loop would never advance.
  for (size_t d = 0; d < flujo.size(); d += tam) v.push_back(flujo.substr(d, tam));
  return v;
}

std::string diferencia(const std::vector<Bytes>& esperado, const std::vector<Bytes>& visto) {
  // Contents are compared before counts, so a record lost in the middle is reported where it is
  // missing and not just as a smaller total. An empty result means both lists are equal.
  for (size_t i = 0; i < esperado.size() && i < visto.size(); ++i)
    if (esperado[i] != visto[i]) return "first difference at record " + std::to_string(i);
  if (esperado.size() != visto.size())
    return "expected " + std::to_string(esperado.size()) + " records, got " + std::to_string(visto.size());
  return "";
}

std::vector<Bytes> abre_bloque(const Bytes& bloque, const Bytes& clave, bool* ok, size_t* crudo) {
  // One expander per thread is reused between calls. The enciphered path sets its key each time,
  // so a key from an earlier call has no effect.
  static thread_local ExpansorBloques expansor;
  // Cleared at the start, so that every early return below reports failure.
  if (ok) *ok = false;
  std::vector<Bytes> v;
  if (bloque.size() <= 5) return v;
  const unsigned char* datos = reinterpret_cast<const unsigned char*>(bloque.data()) + 5;
  uint32_t n = static_cast<uint32_t>(bloque.size() - 5);
  if (!clave.empty()) {
    // 32 bytes are read from clave, so a key that is not empty must have at least that many.
    expansor.cifra().obtener('3')->set_clave(reinterpret_cast<const unsigned char*>(clave.data()), 32, 0);
    const unsigned char* claro = nullptr;
    uint32_t m = 0;
    if (expansor.descifra(datos, n, claro, m) != ExpansorBloques::OK) return v;
    // The deciphered bytes are reached through a pointer handed out by expansor. A copy keeps them
    // unchanged while the same object inflates them.
    Bytes copia_claro(reinterpret_cast<const char*>(claro), m);
    const unsigned char* r = nullptr;
    uint32_t total = 0;
    if (expansor.descomprime(reinterpret_cast<const unsigned char*>(copia_claro.data()), m, 1 << 22, r, total) !=
        ExpansorBloques::OK)
      return v;
    if (crudo) *crudo = total;
    Bytes resto;
    v = divide_unidades(Bytes(reinterpret_cast<const char*>(r), total), &resto);
    // Success needs the inflated text to split into whole units with nothing over. Otherwise the
    // units found are still returned, with ok left false.
    if (ok) *ok = resto.empty();
    return v;
  }
  const unsigned char* r = nullptr;
  uint32_t total = 0;
  if (expansor.descomprime(datos, n, 1 << 22, r, total) != ExpansorBloques::OK) return v;
  if (crudo) *crudo = total;
  Bytes resto;
  v = divide_unidades(Bytes(reinterpret_cast<const char*>(r), total), &resto);
  if (ok) *ok = resto.empty();
  return v;
}

// The reverse of abre_bloque: joins the records and packs them, enciphering when a key is given.
// An empty result means that packing failed or that the records did not fit in a single block.
Bytes bloque_de(const std::vector<Bytes>& registros, unsigned char tipo, const Bytes& clave) {
  Bytes crudo;
  for (const auto& r : registros) crudo += r;
  ArmadorBloques a;
  if (!clave.empty())
    a.cifra().obtener('3')->set_clave(reinterpret_cast<const unsigned char*>(clave.data()), 32, 0);
  if (a.arma(reinterpret_cast<const unsigned char*>(crudo.data()), crudo.size(), !clave.empty(), tipo, tipo) !=
          ArmadorBloques::OK ||
      a.piezas().size() != 1)
    return Bytes();
  // Copied out with its length, since the output buffer is reached through the local packer, which
  // ends here.
  return Bytes(reinterpret_cast<const char*>(a.salida()), a.piezas()[0].longitud);
}

namespace {

// The records carried by whole units: records as they are, the records of
// each block (type 2 deciphered with `clave`), heartbeats left out. Clears
// `ok` when a block cannot be opened.
std::vector<Bytes> registros_de_unidades(std::vector<Bytes>::const_iterator desde,
                                         std::vector<Bytes>::const_iterator hasta, const Bytes& clave, bool& ok) {
  std::vector<Bytes> v;
  for (; desde != hasta; ++desde) {
    const Bytes& u = *desde;
    // Heartbeats are recognised by their full contents before the block test, so they never reach
    // the result.
    if (u == latido()) continue;
    const int t = tipo_bloque(u);
    if (t == 0) {
      v.push_back(u);
      continue;
    }
    bool b = false;
    // The key goes to type 2 alone; for the other types an empty key makes abre_bloque skip
    // deciphering.
    for (auto& r : abre_bloque(u, t == 2 ? clave : Bytes(), &b)) v.push_back(r);
    // ok can be cleared here but is never set again, so one block that fails marks the whole run.
    // Callers start it at true.
    ok = ok && b;
  }
  return v;
}

}  // namespace

std::vector<Bytes> registros_de(const Bytes& flujo, const Bytes& clave, bool* ok) {
  Bytes resto;
  const std::vector<Bytes> us = divide_unidades(flujo, &resto);
  bool todo_ok = true;
  std::vector<Bytes> v = registros_de_unidades(us.begin(), us.end(), clave, todo_ok);
  // A tail that does not form a whole unit also counts as failure, even if all the blocks opened.
  if (ok) *ok = todo_ok && resto.empty();
  return v;
}

Bytes clave_de(const std::string& fecha6, const std::string& texto) {
  unsigned char k[LONGITUD_CLAVE_SESION];
  deriva_clave_sesion(texto.c_str(), fecha6.c_str(), k);
  // The key is binary, so its size is passed explicitly and a zero byte does not cut it short.
  // Both sides must use the same date and text to get the same key.
  return Bytes(reinterpret_cast<const char*>(k), sizeof k);
}

// ---- Instancia ----------------------------------------------------------------

Instancia::Instancia(const std::map<std::string, std::string>& ajustes) {
  // Under TMPDIR when it is set, so that runs side by side keep apart.
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp writes the final name into this string, so it has to be a modifiable copy.
  std::string plantilla = std::string(tmp && *tmp ? tmp : "/tmp") + "/relay-XXXXXX";
  raiz_ = mkdtemp(&plantilla[0]) ? plantilla : std::string();
  ::mkdir((raiz_ + "/bin").c_str(), 0755);
  ::mkdir((raiz_ + "/log").c_str(), 0755);
  ::mkdir((raiz_ + "/data").c_str(), 0755);
  const std::string bin = raiz_ + "/bin/Tramex";
  // The agent runs from a copy inside the tree, under a fixed name whatever the source file is
  // called. copia does not carry the mode over, hence the chmod that follows.
  copia(binario_agente(), bin);
  ::chmod(bin.c_str(), 0755);
  std::map<std::string, std::string> cfg = {
      {"DEBUG", "100"},       {"STARTTIME", "00:00:00"}, {"ENDTIME", "23:59:59"}, {"CONEXIONES", "1"},
      {"IP_ZEV_1", "127.0.0.1"}, {"TRECONEXION", "1"},   {"TMAX", "200"},         {"MMAX", "50000"},
      {"TIMEOUT", "5"},       {"TIME_QUEUE", "5"},       {"ROL", "NGMC"},         {"VLOG", "2"},
  };
  // Settings from the test replace the defaults. An empty value removes the key altogether,
  // because the loop below leaves empty ones out: {"VLOG", ""} gives a file without VLOG.
  for (const auto& kv : ajustes) cfg[kv.first] = kv.second;
  // The stream closes when the constructor ends, so the settings are on disk before arranca() can
  // be called.
  std::ofstream f(raiz_ + "/bin/ZEVKOR.cfg");
  f << "[ZEVKOR]\n";
  for (const auto& kv : cfg)
    if (!kv.second.empty()) f << kv.first << "=" << kv.second << "\n";
}

Instancia::~Instancia() {
  // The process has to be gone before its directory is removed. It gets up to 20 seconds to finish
  // by itself.
  if (hijo_ && hijo_->vivo()) detiene(20000);
  // Setting RELAY_CONSERVA keeps the tree, with its logs and output files, for a look after the
  // run.
  if (!std::getenv("RELAY_CONSERVA")) {
    std::string cmd = "rm -rf '" + raiz_ + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
}

void Instancia::escribe_kor_id(const std::string& contenido) {
  std::ofstream f(raiz_ + "/KOR.id", std::ios::binary);
  // Replaces the whole file and adds no line end, so a test controls the exact bytes.
  f << contenido;
}

std::string Instancia::lee_kor_id() const {
  std::ifstream f(raiz_ + "/KOR.id", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Instancia::arranca() {
  prueba::OpcionesHijo op;
  op.carpeta = raiz_;
  op.salida = raiz_ + "/stdout.txt";
  // Standard error goes to a file because error_estandar() and informe_sanitizer() read it from
  // there later.
  op.error = raiz_ + "/stderr.txt";
  // Under the thread sanitizer: glibc's time-zone lock is invisible to it.
  std::string tsan = std::string("suppressions=") + TRAMEX_SOURCE_DIR + "/tests/relay/tsan.supp";
  // Options already in the environment are kept, with the suppression file added after them.
  if (const char* previo = std::getenv("TSAN_OPTIONS")) tsan = std::string(previo) + " " + tsan;
  op.entorno["TSAN_OPTIONS"] = tsan;
  if (sin_dac_) {
    const char* const caps = "-dac_override,-dac_read_search";
    // Root normally passes over file permissions. Dropping these two capabilities makes them
    // count, so tests of unreadable or unwritable files also work as root. setpriv then becomes
    // the agent by exec, so the process id stays valid for signals and /proc.
    hijo_.reset(new prueba::Hijo("/usr/bin/setpriv",
                                 {"setpriv", "--bounding-set", caps, "--inh-caps", caps, raiz_ + "/bin/Tramex",
                                  "ZEVKOR", "-d"},
                                 op));
    return hijo_->arrancado();
  }
  hijo_.reset(new prueba::Hijo(raiz_ + "/bin/Tramex", {"Tramex", "ZEVKOR", "-d"}, op));
  return hijo_->arrancado();
}

bool Instancia::vivo() { return hijo_ && hijo_->vivo(); }

int Instancia::espera_fin(int ms) {
  if (!hijo_ || !hijo_->espera(ms)) return -999;
  const int st = hijo_->estado();
  // The exit code is read as signed, so exit(-1), seen by the system as 255, comes back as -1.
  // Death by a signal gives -1000 less its number: signal 11 becomes -1011. -999 is kept for no
  // child or a wait that ran out.
  return WIFEXITED(st) ? static_cast<signed char>(WEXITSTATUS(st)) : -1000 - WTERMSIG(st);
}

int Instancia::detiene(int ms) {
  if (!hijo_) return -999;
  // SIGINT asks for an orderly end. If the time runs out the process is killed, and -999 tells the
  // test that it did not stop by itself.
  hijo_->senal(SIGINT);
  int r = espera_fin(ms);
  if (r == -999) {
    hijo_->mata();
    return -999;
  }
  return r;
}

std::string Instancia::log() const {
  std::ifstream f(raiz_ + "/log/ZEVKOR.log", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

int Instancia::cuenta_log(const std::string& texto) const {
  const std::string l = log();
  int n = 0;
  // The search jumps past each match, so overlapping ones are not counted. texto must not be
  // empty, or the search would stay in one place for ever.
  for (size_t p = l.find(texto); p != std::string::npos; p = l.find(texto, p + texto.size())) ++n;
  return n;
}

bool Instancia::espera_log(const std::string& texto, int ms, int veces) const {
  // Asks for at least veces matches and reads the whole log again at each try, about every 10 ms.
  return espera([&] { return cuenta_log(texto) >= veces; }, ms);
}

std::string Instancia::error_estandar() const {
  std::ifstream f(raiz_ + "/stderr.txt", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Instancia::informe_sanitizer() const {
  std::ifstream f(raiz_ + "/stderr.txt");
  std::string linea;
  while (std::getline(f, linea)) {
    if (linea.find("WARNING: ThreadSanitizer") != std::string::npos ||
        linea.find("ERROR: AddressSanitizer") != std::string::npos ||
        linea.find("ERROR: LeakSanitizer") != std::string::npos || linea.find("runtime error:") != std::string::npos)
      return linea;
  }
  return std::string();
}

long Instancia::tiempo_cpu() const { return tiempo_cpu_de(pid()); }

std::vector<int> Instancia::puertos_en_escucha() const {
  // The socket inodes among the process's descriptors...
  std::set<std::string> inodos;
  const std::string carpeta = "/proc/" + std::to_string(pid()) + "/fd";
  if (DIR* d = ::opendir(carpeta.c_str())) {
    while (dirent* e = ::readdir(d)) {
      char destino[128];
      const std::string ruta = carpeta + "/" + e->d_name;
      const ssize_t n = ::readlink(ruta.c_str(), destino, sizeof destino - 1);
      // Entries that are not links, such as "." and "..", fail here and are skipped.
      if (n <= 0) continue;
      destino[n] = '\0';
      // A link reads "socket:[12345]": the number starts at offset 8, and 14 - 9 = 5 characters
      // leave out the closing bracket.
      if (std::strncmp(destino, "socket:[", 8) == 0) inodos.insert(std::string(destino + 8, std::strlen(destino) - 9));
    }
    ::closedir(d);
  }
  // ...and the listening TCP sockets of the system (state 0A) among them.
  std::vector<int> puertos;
  std::ifstream tabla("/proc/net/tcp");
  std::string linea;
  // Drops the line of column titles.
  std::getline(tabla, linea);
  while (std::getline(tabla, linea)) {
    std::istringstream in(linea);
    std::string sl, local, remota, estado, colas, temporizador, reenvios, uid, espera_, inodo;
    if (!(in >> sl >> local >> remota >> estado >> colas >> temporizador >> reenvios >> uid >> espera_ >> inodo)) continue;
    if (estado != "0A" || !inodos.count(inodo)) continue;
    const size_t dos_puntos = local.find(':');
    // The local address is hexadecimal, so "0100007F:1F90" gives port 8080. The table read here
    // covers IPv4 sockets.
    if (dos_puntos != std::string::npos) puertos.push_back(static_cast<int>(std::stoul(local.substr(dos_puntos + 1), nullptr, 16)));
  }
  std::sort(puertos.begin(), puertos.end());
  return puertos;
}

long tiempo_cpu_de(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The second field is the program name in parentheses, which may itself hold blanks or brackets.
  // Counting therefore starts after the last closing one.
  size_t p = s.rfind(')');
  if (p == std::string::npos) return -1;
  std::istringstream in(s.substr(p + 2));
  std::string campo;
  long utime = 0, stime = 0;
  // After the name comes field 3, the state, so i follows the numbering of the stat format. Fields
  // 14 and 15 are user and system time, in clock ticks.
  for (int i = 3; i <= 15 && in >> campo; ++i) {
    if (i == 14) utime = std::atol(campo.c_str());
    if (i == 15) stime = std::atol(campo.c_str());
  }
  return utime + stime;
}

// ---- HostFalso -------------------------------------------------------------------

HostFalso::HostFalso(const std::string& ip, int puerto) : ip_(ip) {
  // Close-on-exec: an agent started by the test must not inherit (and so
  // hold open) the host's sockets.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int uno = 1;
  // Lets a test open the same port again while old connections on it are still in TIME_WAIT.
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(puerto));
  inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::perror("HostFalso bind");
  ::listen(fd_, 0);
  socklen_t l = sizeof a;
  // When the caller passed port 0, this is where the port chosen by the kernel becomes known.
  getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
  puerto_ = ntohs(a.sin_port);
  // Started last, because acepta() needs the listening socket to be ready.
  aceptador_ = std::thread([this] { acepta(); });
}

HostFalso::~HostFalso() {
  fin_ = true;
  // Joined first: from here on no connection is added and every reader thread has been stored in
  // its Conexion, so the steps below see the full list.
  aceptador_.join();
  ::close(fd_);
  std::vector<std::unique_ptr<Conexion>> cs;
  {
    std::lock_guard<std::mutex> g(mtx_);
    // shutdown wakes a reader blocked in recv but keeps the descriptor, so its number cannot be
    // reused while that thread may still touch it.
    for (auto& c : conexiones_) ::shutdown(c->fd, SHUT_RDWR);
    cs.swap(conexiones_);
  }
  for (auto& c : cs) {
    // Joined without the mutex, because a reader has to take it once more to mark its connection
    // closed.
    if (c->hilo.joinable()) c->hilo.join();
    ::close(c->fd);
  }
}

void HostFalso::set_respuesta(char cifrado, const std::string& sesion, const std::string& fecha) {
  // The new values serve answers sent from now on; a connection that was already answered keeps
  // what it got.
  std::lock_guard<std::mutex> g(mtx_);
  cifrado_ = cifrado;
  sesion_ = sesion;
  fecha_ = fecha;
}

Bytes HostFalso::clave() const {
  std::lock_guard<std::mutex> g(mtx_);
  // An empty key stands for a session without cipher, and the block functions take it that way.
  return cifrado_ == 'S' ? clave_de(fecha_) : Bytes();
}

void HostFalso::deja_de_aceptar() {
  aceptando_ = false;
  // Let an accept already under way finish before the caller goes on.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}
// The listening socket stayed open in the meantime, so connections that queued up in the kernel
// are taken now.
void HostFalso::acepta_de_nuevo() { aceptando_ = true; }

void HostFalso::acepta() {
  while (!fin_) {
    if (!aceptando_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    pollfd p{fd_, POLLIN, 0};
    // The flag is looked at again because it may have changed during the poll. The 20 ms limit
    // keeps the reaction to it, and to fin_, short.
    if (::poll(&p, 1, 20) <= 0 || !aceptando_) continue;
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    int uno = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
    auto con = std::make_unique<Conexion>();
    con->fd = c;
    // Taken before the move below. The object stays at this address even when the vector grows, so
    // the reader thread can keep the pointer.
    Conexion* ptr = con.get();
    {
      std::lock_guard<std::mutex> g(mtx_);
      conexiones_.push_back(std::move(con));
    }
    cv_.notify_all();
    ptr->hilo = std::thread([this, ptr] { lee(ptr); });
  }
}

void HostFalso::lee(Conexion* c) {
  char buf[65536];
  for (;;) {
    while (c->pausa.load() && !fin_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The wait for data happens without the mutex, so tests can query and send meanwhile.
    ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
    std::unique_lock<std::mutex> g(mtx_);
    if (n <= 0) {
      c->cerrada = true;
      cv_.notify_all();
      return;
    }
    c->datos.append(buf, static_cast<size_t>(n));
    c->ultimo_ms = ahora_ms();
    c->resto.append(buf, static_cast<size_t>(n));
    Bytes resto;
    // resto carries an unfinished unit over to the next read: if 100 bytes arrive as 60 and 40,
    // the first pass stores 60 and the second yields the whole unit.
    for (auto& u : divide_unidades(c->resto, &resto)) {
      // Just the first unit of a connection can be the opening message, so this is checked before
      // the unit is added.
      const bool presentacion = c->unidades.empty();
      c->unidades.push_back(u);
      // With cifrado_ at 0 the host stays silent, and a test can answer later through responde().
      if (presentacion && cifrado_ != 0 && !c->respondida &&
          es_mensaje_7(reinterpret_cast<const unsigned char*>(u.data()), u.size())) {
        c->respondida = true;
        unsigned char r[LONGITUD_RESPUESTA_7];
        // The name is taken from bytes 4 to 7 of the message and turned into ASCII, so the answer
        // goes back to whoever introduced itself.
        std::string mercado = a_ascii(u.substr(4, 4));
        std::string fh = fecha_ + "120000";
        construye_respuesta_7(r, mercado.c_str(), fh.c_str(), sesion_.c_str(), cifrado_);
        ::send(c->fd, r, sizeof r, MSG_NOSIGNAL);
      }
    }
    c->resto = resto;
    cv_.notify_all();
  }
}

void HostFalso::responde(int i) {
  std::lock_guard<std::mutex> g(mtx_);
  Conexion* c = conexiones_.at(static_cast<size_t>(i)).get();
  unsigned char r[LONGITUD_RESPUESTA_7];
  std::string fh = fecha_ + "120000";
  // Sends an answer whether or not an opening message has come, always for "AB12". With no cipher
  // code set it uses 'N'.
  construye_respuesta_7(r, "AB12", fh.c_str(), sesion_.c_str(), cifrado_ ? cifrado_ : 'N');
  // Stops lee() from answering the same connection a second time.
  c->respondida = true;
  ::send(c->fd, r, sizeof r, MSG_NOSIGNAL);
}

int HostFalso::conexiones() const {
  std::lock_guard<std::mutex> g(mtx_);
  return static_cast<int>(conexiones_.size());
}

bool HostFalso::espera_conexiones(int n, int ms) const {
  std::unique_lock<std::mutex> g(mtx_);
  // The result is that of the condition, so connections already present give true at once and a
  // passed deadline gives false.
  return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return static_cast<int>(conexiones_.size()) >= n; });
}

std::vector<Bytes> HostFalso::unidades(int i) const {
  std::lock_guard<std::mutex> g(mtx_);
  if (i >= static_cast<int>(conexiones_.size())) return {};
  return conexiones_[static_cast<size_t>(i)]->unidades;
}

bool HostFalso::espera_unidades(int i, size_t n, int ms) const {
  std::unique_lock<std::mutex> g(mtx_);
  return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] {
    // The index is checked inside the condition, so a test may wait for data on a connection that
    // has not been made yet.
    return i < static_cast<int>(conexiones_.size()) && conexiones_[static_cast<size_t>(i)]->unidades.size() >= n;
  });
}

Bytes HostFalso::recibido(int i) const {
  std::lock_guard<std::mutex> g(mtx_);
  if (i >= static_cast<int>(conexiones_.size())) return {};
  return conexiones_[static_cast<size_t>(i)]->datos;
}

std::vector<Bytes> HostFalso::registros(int i, bool* ok) const {
  // unidades() and clave() each take the mutex themselves, so this function must not hold it.
  const std::vector<Bytes> us = unidades(i);
  auto desde = us.begin();
  // The agent's presentation, when it opens the session, carries no record.
  if (desde != us.end() && es_mensaje_7(reinterpret_cast<const unsigned char*>(desde->data()), desde->size())) ++desde;
  bool todo_ok = true;
  std::vector<Bytes> v = registros_de_unidades(desde, us.end(), clave(), todo_ok);
  // This covers the blocks alone; an unfinished unit at the end of the stream does not clear it.
  if (ok) *ok = todo_ok;
  return v;
}

bool HostFalso::cerrada(int i) const {
  std::lock_guard<std::mutex> g(mtx_);
  // A connection that was never made also gives false.
  return i < static_cast<int>(conexiones_.size()) && conexiones_[static_cast<size_t>(i)]->cerrada;
}

bool HostFalso::espera_cierre(int i, int ms) const {
  std::unique_lock<std::mutex> g(mtx_);
  return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] {
    return i < static_cast<int>(conexiones_.size()) && conexiones_[static_cast<size_t>(i)]->cerrada;
  });
}

void HostFalso::envia(int i, const Bytes& datos) {
  int fd;
  {
    std::lock_guard<std::mutex> g(mtx_);
    // Just the descriptor is read under the mutex. Sending happens outside it, so the reader can
    // go on emptying the socket while a large send blocks.
    fd = conexiones_.at(static_cast<size_t>(i))->fd;
  }
  size_t hecho = 0;
  while (hecho < datos.size()) {
    ssize_t n = ::send(fd, datos.data() + hecho, datos.size() - hecho, MSG_NOSIGNAL);
    // A broken connection ends the send quietly, without an exception or a signal; tests notice it
    // through cerrada().
    if (n <= 0) return;
    hecho += static_cast<size_t>(n);
  }
}

void HostFalso::pausa_lectura(int i, bool pausa) {
  std::lock_guard<std::mutex> g(mtx_);
  // Takes effect before the next recv. A reader already waiting in one still takes a further chunk
  // of up to 65536 bytes.
  conexiones_.at(static_cast<size_t>(i))->pausa = pausa;
}

void HostFalso::cierra(int i) {
  std::lock_guard<std::mutex> g(mtx_);
  ::shutdown(conexiones_.at(static_cast<size_t>(i))->fd, SHUT_RDWR);
}

int64_t HostFalso::ultimo_ms(int i) const {
  std::lock_guard<std::mutex> g(mtx_);
  return conexiones_.at(static_cast<size_t>(i))->ultimo_ms;
}

// ---- ClienteLocal ------------------------------------------------------------------

ClienteLocal::~ClienteLocal() {
  // Set first so that a paused reader leaves its loop. The shutdown then ends its recv, and the
  // descriptor is closed after the thread is gone.
  fin_ = true;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  if (hilo_.joinable()) hilo_.join();
  if (fd_ >= 0) ::close(fd_);
}

bool ClienteLocal::conecta(int puerto, int ms) {
  return espera(
      [&] {
        // Each try uses a new socket, since one whose connect failed is not used again. This lets
        // a test connect while the agent is still starting.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (!lee_ || buffer_chico_) {
          int chico = 4096;
          // Set before connecting, because the window is negotiated in the handshake. With so
          // little room, a client that does not read soon makes the sender wait.
          setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &chico, sizeof chico);
        }
        if (!conecta_loopback(fd, puerto)) {
          ::close(fd);
          return false;
        }
        int uno = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
        fd_ = fd;
        // fd_ is stored before the thread starts reading from it. Without lee_ there is no reader,
        // so recibido() stays empty and cerrada() stays false.
        if (lee_) hilo_ = std::thread([this] { lee(); });
        return true;
      },
      ms);
}

void ClienteLocal::lee() {
  char buf[65536];
  for (;;) {
    while (pausa_.load() && !fin_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    std::lock_guard<std::mutex> g(mtx_);
    if (n <= 0) {
      cerrada_ = true;
      cv_.notify_all();
      return;
    }
    datos_.append(buf, static_cast<size_t>(n));
    cv_.notify_all();
  }
}

void ClienteLocal::envia(const Bytes& datos) {
  size_t hecho = 0;
  while (hecho < datos.size()) {
    ssize_t n = ::send(fd_, datos.data() + hecho, datos.size() - hecho, MSG_NOSIGNAL);
    if (n <= 0) return;
    hecho += static_cast<size_t>(n);
  }
}

void ClienteLocal::cierra() {
  fin_ = true;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  if (hilo_.joinable()) hilo_.join();
  if (fd_ >= 0) ::close(fd_);
  // Marks the client as closed, so the destructor and the other closing calls find nothing left to
  // do.
  fd_ = -1;
}

void ClienteLocal::cierra_escritura() {
  // Ends just the sending side: the peer sees the end of the stream, while its answers still come
  // in.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void ClienteLocal::corta() {
  // Cuts both directions but leaves the descriptor and the thread in place. The reader then marks
  // the connection closed, and the destructor does the rest.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

Bytes ClienteLocal::recibido() const {
  std::lock_guard<std::mutex> g(mtx_);
  return datos_;
}

// Splits everything received so far from the beginning, and an unfinished last unit is left out.
std::vector<Bytes> ClienteLocal::unidades() const { return divide_unidades(recibido()); }

bool ClienteLocal::espera_bytes(size_t n, int ms) const {
  std::unique_lock<std::mutex> g(mtx_);
  return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return datos_.size() >= n; });
}

bool ClienteLocal::espera_unidades(size_t n, int ms) const {
  // Polls instead of using the condition variable, because units() takes the mutex itself and
  // could not run inside a wait that holds it.
  return espera([&] { return unidades().size() >= n; }, ms);
}

bool ClienteLocal::espera_cierre(int ms) const {
  std::unique_lock<std::mutex> g(mtx_);
  return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return cerrada_; });
}

bool ClienteLocal::cerrada() const {
  std::lock_guard<std::mutex> g(mtx_);
  return cerrada_;
}

}  // namespace relay_prueba
