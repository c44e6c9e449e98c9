#include "agent/proto/reg_read_fix.h"

#include <ace/ACE.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "agent/proto/unidad.h"
#include "libqor/log/qor_log.h"
#include "libqor/util/utilidades.h"

namespace {
const char ETIQUETA[] = "\tREG_ReadFix";
}  // namespace

// The read itself, over `recibe(destino, n, espera, &transferidos)`, which
// behaves as ACE::recv_n: n on success, 0 when the peer closed, -1 on error
// or time-out (errno ETIME), the bytes moved in `transferidos` either way.
// `listos()` says how many bytes are already at hand, without a wait.
template <class Recibe, class Listos>
int lee_unidad_fix(Recibe recibe, Listos listos, void* buffer, ACE_HANDLE socket, const ACE_Time_Value* espera,
                   bool& es_bloque, int& longitud, const char* nombre, int timeout) {
  st_wrk* w = st_wrk::instancia();
  QOR::qorLog* lg = bitacora();
  const int nivel = lg->nivel;
  unsigned char* buf = static_cast<unsigned char*>(buffer);
  es_bloque = false;

  // Body wait: TIMEOUT x 5 seconds; a non-positive TIMEOUT would leave
  // only what is already there, so a short fixed wait is used instead.
  if (nivel >= 10 && timeout <= 0)
    lg->log(10, "%s=%s>TIMEOUT=%d NO POSITIVO, ESPERA DE DATOS %d SEGUNDO\n", nombre, ETIQUETA, timeout,
            REG_FIX_ESPERA_MINIMA);
  if (nivel >= 75)
    lg->log(75, "%s=%s>LEYENDO HEADER [HANDLE=%d] [BYTES=%d]...\n", nombre, ETIQUETA, static_cast<int>(socket),
            static_cast<int>(CABECERA_FIX));

  // Header loop. A time-out keeps what already arrived and waits for the
  // rest, so the stream never loses its alignment.
  size_t cabecera = 0;
  while (cabecera < CABECERA_FIX) {
    if (nivel >= 200)
      lg->log(200, "%s=%s>LEYENDO DEL [HANDLE=%d] RC=%d...\n", nombre, ETIQUETA, static_cast<int>(socket),
              static_cast<int>(cabecera));
    errno = 0;
    size_t transferidos = 0;
    ssize_t n = recibe(buf + cabecera, CABECERA_FIX - cabecera, espera, &transferidos);
    const int error = errno;
    cabecera += transferidos;
    if (cabecera >= CABECERA_FIX) break;
    if (n == 0) {
      lg->log(0, "%s=%s=>desconexion\n", nombre, ETIQUETA);
      longitud = 0;
      return 0;
    }
    if (error == ETIME || error == EWOULDBLOCK || error == EAGAIN) {
      if (nivel >= 200) lg->log(200, "%s=>TIMEOUT EN LECTURA ..REINTENTANDO\n", ETIQUETA);
      if (w->stop_requested) {
        // The process is stopping: nobody will read this connection again.
        longitud = -1;
        errno = error;
        return -1;
      }
      continue;
    }
    lg->log(0, "%s=%s>ERROR RECIBIENDO HEADER RC=%d %s\n", nombre, ETIQUETA, static_cast<int>(n),
            errno_texto(error).c_str());
    longitud = static_cast<int>(n);
    errno = error;
    return longitud;
  }

  if (nivel >= 75) {
    lg->log(75, "%s=%s>RECIBIDOS [HANDLE=%d] [BYTES=%d]...\n", nombre, ETIQUETA, static_cast<int>(socket),
            static_cast<int>(CABECERA_FIX));
    lg->dump(75, 0, buf, CABECERA_FIX);
  }

  // Total length from the header.
  bool bloque = false;
  const int total = longitud_fix(buf, &bloque);
  if (!fix_valida(total)) {
    lg->log(0, "%s=%s>ERROR LONGITUD (%d),(%d),(%d) INVALIDA\n", nombre, ETIQUETA, total,
            MIN_UNIDAD_FIX, MAX_UNIDAD_FIX);
    longitud = -1;
    return -1;
  }

  lg->log(0, "largo %d", total);
  es_bloque = bloque;
  if (nivel >= 75)
    lg->log(75, "%s=%s>LEYENDO DATOS [HANDLE=%d] [BYTES=%d]...\n", nombre, ETIQUETA, static_cast<int>(socket),
            total - static_cast<int>(CABECERA_FIX));

  // The body, right after the header.
  int rc = total;
  if (total > static_cast<int>(CABECERA_FIX)) {
    const size_t cuerpo = static_cast<size_t>(total) - CABECERA_FIX;
    ACE_Time_Value espera_datos(REG_FIX_ESPERA_MINIMA);
    if (listos() < cuerpo && timeout > 0) espera_datos = ACE_Time_Value(timeout * 5);
    errno = 0;
    size_t transferidos = 0;
    ssize_t n = recibe(buf + CABECERA_FIX, cuerpo, &espera_datos, &transferidos);
    if (n != static_cast<ssize_t>(cuerpo)) {
      const int error = errno;
      lg->log(0, "%s=%s>ERROR RECIBIENDO DATOS RC=%d REQ=%d, %s\n", nombre, ETIQUETA, static_cast<int>(n),
              static_cast<int>(cuerpo), errno_texto(error).c_str());
      rc = static_cast<int>(n);
      errno = error;
    }
  }

  if (nivel >= 75) lg->log(75, "%s=%s>TOTAL LEIDO [BYTES=%d]", nombre, ETIQUETA, rc);
  longitud = rc;
  return rc;
}

int REG_ReadFix(void* buffer, ACE_HANDLE socket, const ACE_Time_Value* espera, bool& es_bloque,
                int& longitud, const char* nombre, int timeout) {
  auto directo = [socket](void* destino, size_t n, const ACE_Time_Value* t, size_t* transferidos) {
    return ACE::recv_n(socket, destino, n, t, transferidos);
  };
  auto nada = [] { return size_t{0}; };
  return lee_unidad_fix(directo, nada, buffer, socket, espera, es_bloque, longitud, nombre, timeout);
}

// ---------------------------------------------------------------------------
// LectorFix

LectorFix::LectorFix(ACE_HANDLE socket, size_t capacidad)
    : socket_(socket), capacidad_(capacidad), datos_(new (std::nothrow) unsigned char[capacidad]) {}

LectorFix::~LectorFix() = default;

int LectorFix::lee(void* buffer, const ACE_Time_Value* espera, bool& es_bloque, int& longitud,
                   const char* nombre, int timeout) {
  if (!datos_) return REG_ReadFix(buffer, socket_, espera, es_bloque, longitud, nombre, timeout);
  auto del_bloque = [this](void* destino, size_t n, const ACE_Time_Value* t, size_t* transferidos) {
    return recibe_n(destino, n, t, transferidos);
  };
  auto listos = [this] { return pendientes(); };
  return lee_unidad_fix(del_bloque, listos, buffer, socket_, espera, es_bloque, longitud, nombre, timeout);
}

size_t LectorFix::siguiente_lista() const {
  if (!datos_) return 0;
  const int l = siguiente_unidad_fix(datos_.get() + inicio_, pendientes(), nullptr);
  return l > 0 ? static_cast<size_t>(l) : 0;
}

int LectorFix::lee_tramo(unsigned char* destino, size_t capacidad, Tramo tramo, const ACE_Time_Value* espera,
                         int& unidades, const char* nombre, int timeout, const unsigned char** en_sitio) {
  bool es_bloque = false;
  int longitud = 0;
  unidades = 0;
  if (en_sitio) *en_sitio = destino;
  const bool solo_planas = tramo == Tramo::planas;
  QOR::qorLog* lg = bitacora();
  // The first unit already whole here, and no trace level at which lee()
  // logs more than the length: the run stays where it is; each unit logs
  // what lee() would.
  if (en_sitio && datos_ && (lg->nivel < 10) && siguiente_lista() == 0) completa_sin_esperar();
  if (en_sitio && datos_ && (lg->nivel < 10) && siguiente_lista() > 0) {
    const unsigned char* inicio = datos_.get() + inicio_;
    size_t total = 0;
    QOR::qorLog::Lote lote(lg);
    for (size_t n; (n = siguiente_lista()) > 0 && (unidades == 0 || total + n <= capacidad);) {
      const bool bloque = solo_planas && es_bloque_de_registros(datos_.get() + inicio_, n);
      if (bloque && unidades > 0) break;
      lg->log(0, "largo %d", static_cast<int>(n));
      inicio_ += n;
      total += n;
      ++unidades;
      if (bloque) break;
    }
    *en_sitio = inicio;
    return static_cast<int>(total);
  }
  const int rc = lee(destino, espera, es_bloque, longitud, nombre, timeout);
  if (rc <= 0) return rc;
  unidades = 1;
  size_t total = static_cast<size_t>(rc);
  if (solo_planas && es_bloque_de_registros(destino, total)) return rc;
  // The units behind the first are read with no wait: their lines reach the
  // log thread together.
  QOR::qorLog::Lote lote(lg);
  for (size_t n; (n = siguiente_lista()) > 0 && total + n <= capacidad;) {
    if (solo_planas && es_bloque_de_registros(datos_.get() + inicio_, n)) break;
    // Whole and valid in the buffer: lee() neither waits nor fails here.
    const int r = lee(destino + total, espera, es_bloque, longitud, nombre, timeout);
    if (r <= 0) break;
    total += static_cast<size_t>(r);
    ++unidades;
  }
  return static_cast<int>(total);
}

void LectorFix::completa_sin_esperar() {
  if (!datos_ || error_ != 0) return;
  const size_t resto = pendientes();
  if (inicio_ > 0) {
    std::memmove(datos_.get(), datos_.get() + inicio_, resto);
    inicio_ = 0;
    fin_ = resto;
  }
  if (fin_ == capacidad_) return;
  ssize_t k;
  do {
    k = ::recv(socket_, datos_.get() + fin_, capacidad_ - fin_, MSG_DONTWAIT);
  } while (k < 0 && errno == EINTR);
  if (k > 0)
    fin_ += static_cast<size_t>(k);
  else if (k < 0 && errno != EWOULDBLOCK && errno != EAGAIN)
    error_ = errno;
  else if (k < 0)
    nada_pendiente_ = true;
  // A close (0) is met again by the next read.
}

ssize_t LectorFix::recibe_n(void* destino, size_t n, const ACE_Time_Value* espera, size_t* transferidos) {
  unsigned char* d = static_cast<unsigned char*>(destino);
  size_t hecho = 0;
  while (hecho < n) {
    if (inicio_ < fin_) {
      const size_t k = std::min(fin_ - inicio_, n - hecho);
      std::memcpy(d + hecho, datos_.get() + inicio_, k);
      inicio_ += k;
      hecho += k;
      continue;
    }
    // Empty: one read takes whatever is pending, up to the whole buffer.
    inicio_ = fin_ = 0;
    if (error_ != 0) {
      errno = error_;
      error_ = 0;
      *transferidos = hecho;
      return -1;
    }
    // Just found empty without waiting: another look would find the same.
    const ssize_t k = nada_pendiente_ ? -1 : ::recv(socket_, datos_.get(), capacidad_, MSG_DONTWAIT);
    if (nada_pendiente_) {
      nada_pendiente_ = false;
      errno = EAGAIN;
    }
    if (k > 0) {
      fin_ = static_cast<size_t>(k);
      continue;
    }
    if (k == 0) {
      *transferidos = hecho;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK && errno != EAGAIN) {
      *transferidos = hecho;
      return -1;
    }
    // Nothing pending: wait for data, `espera` at most (without limit when
    // null); a time-out leaves errno ETIME, as ACE's timed reads do.
    if (ACE::handle_read_ready(socket_, espera) == -1) {
      if (errno == EINTR) continue;
      *transferidos = hecho;
      return -1;
    }
  }
  *transferidos = hecho;
  return static_cast<ssize_t>(hecho);
}
