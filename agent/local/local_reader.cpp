#include "agent/local/local_reader.h"

#include <ace/INET_Addr.h>
#include <ace/OS_NS_sys_socket.h>
#include <ace/OS_NS_unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "agent/config/st_wrk.h"
#include "agent/local/bloque_mensaje.h"
#include "agent/local/clave_sesion_local.h"
#include "agent/local/cola.h"
#include "agent/local/espera_lectura.h"
#include "agent/local/regzev_read.h"
#include "agent/local/unidad.h"
#include "agent/log/utilidades.h"
#include "libqor/log/qor_log.h"

namespace {

QOR::qorLog* bitacora() { return st_wrk::instancia()->log; }
// True when lines of `nivel` are written (keeps per-unit traces cheap).
bool traza(QOR::qorLog* lg, int nivel) { return lg && lg->nivel >= nivel; }

// Units under this many bytes wait for more data when forwarded one by one.
constexpr size_t MINIMO_REENVIO = 20;
// Pause between polls of the host link while it is down.
constexpr int PAUSA_SIN_CONEXION_US = 20000;

}  // namespace

LocalReader::LocalReader(ACE_HANDLE socket, interface_msg_queue* cola_host, unsigned rol, int /*indice*/,
                         interface_conexion* conexion, interface_msg_queue* cola_writer, int id,
                         int puerto_local)
    : LocalReaderBase("LocalReader", socket, cola_host, rol, conexion, cola_writer, id),
      puerto_local_(puerto_local) {}

LocalReader::~LocalReader() = default;

void LocalReader::refresca_fecha() { st_wrk::instancia()->toma_fecha_hora(); }

void LocalReader::descarta(size_t n) {
  if (n == 0) return;
  if (n < pendiente_) std::memmove(buffer_.get(), buffer_.get() + n, pendiente_ - n);
  pendiente_ = n < pendiente_ ? pendiente_ - n : 0;
}

int LocalReader::svc() {
  QOR::qorLog* lg = bitacora();
  if (lg) lg->log(10, "%s::svc()\n", nombre_);
  try {
    armador_.reset(new Armador_Bloques());
  } catch (...) {
    armador_.reset();
  }
  esperar_activacion();

  st_wrk* w = st_wrk::instancia();
  const char* seccion = w->seccion.c_str();
  tmax_ = w->config.get_int(seccion, "TMAX");
  mmax_ = w->config.get_int(seccion, "MMAX");
  if (tmax_ < 0) tmax_ = 0;
  if (mmax_ <= 0) mmax_ = 50000;
  if (lg) lg->log(300, "%s::svc() espera max=%d, MMax=%d.\n", nombre_, tmax_, mmax_);
  if (w->config.get(seccion, "ROL") == "MCAS") {
    if (lg) lg->log(300, "%s::svc() esMCAS.\n", nombre_);
    es_mcas_ = true;
  }

  int resultado = 0;
  try {
    buffer_.reset(new unsigned char[TAMANO_BUFFER]);
    bloque_.resize(static_cast<size_t>(mmax_));
  } catch (const std::bad_alloc& e) {
    if (lg) lg->log(0, "%s::Svc() badalloc ERROR new %d %s\n", nombre_, mmax_, e.what());
    buffer_.reset();
    salir_ = true;
    resultado = -1;
  }
  if (buffer_ && armador_) {
    resultado = bucle();
    // Units the client sent before it left still travel, when the link is up.
    if (resultado != -3 && !detenido_.load() && conexion_->conectado()) {
      bool agregando = es_mcas_ && w->respuesta_7.load();
      if (agregando) {
        if (agrega() == 0 && bloque_len_ > 0) envia_bloque();
      } else {
        reenvia(true);
      }
    }
  } else if (!armador_) {
    if (lg) lg->log(0, "%s::Svc() badalloc ERROR new %d %s\n", nombre_, mmax_, "Armador_Bloques");
    resultado = -1;
  }
  armador_.reset();
  return cierre(resultado, 3000, "%s::Svc() badalloc ERROR new mb6 %s\n",
                "%s::Svc() badalloc ERROR new mb7 %s\n");
}

bool LocalReader::hay_trabajo() const {
  if (pendiente_ < PREFIJO_UNIDAD) return false;
  if (primero_ && pendiente_ < 8) return false;
  const bool agregando = es_mcas_ && st_wrk::instancia()->respuesta_7.load();
  if (!agregando && pendiente_ < MINIMO_REENVIO) return false;
  Unidad u;
  int l = siguiente_unidad(buffer_.get(), pendiente_, u);
  return l != UNIDAD_INCOMPLETA;
}

int LocalReader::bucle() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  while (!salir_.load()) {
    if (!conexion_->conectado()) {
      // The host session is not up (yet): poll gently.
      ACE_OS::sleep(ACE_Time_Value(0, PAUSA_SIN_CONEXION_US));
      continue;
    }
    if (puerto_local_ == 0) {
      ACE_INET_Addr local;
      sockaddr_in sa{};
      int len = sizeof sa;
      if (ACE_OS::getsockname(socket_, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        puerto_local_ = ntohs(sa.sin_port);
    }

    int limite_ms = tmax_;
    if (traza(lg, 100)) {
      lg->log(100, "%s::svc()=>lectura inicial por registro... H=%d", nombre_, 10055);
      lg->log(100, "%s::svc()=>lectura por registro... H=%d", nombre_, static_cast<int>(socket_));
    }
    if (es_mcas_) {
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>esMCAS valido bloqueLen >= mmax..\n", nombre_);
      if (bloque_len_ >= static_cast<size_t>(mmax_)) {
        if (lg) lg->log(10, "%s::svc()=>supero max bloque.. %d", nombre_, static_cast<int>(bloque_len_));
        int rc = envia_bloque();
        if (rc < 0) return rc;
        if (rc > 0) ACE_OS::sleep(ACE_Time_Value(0, (tmax_ > 0 ? tmax_ : 100) * 1000));
        continue;
      }
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>esMCAS valido espera == 0..\n", nombre_);
      auto ahora = std::chrono::steady_clock::now();
      if (!espera_activa_) {
        if (traza(lg, 100)) lg->log(100, "%s::svc()=>comienza espera mmax.. %d", nombre_, tmax_);
        inicio_ = ahora;
        espera_activa_ = true;
      } else {
        if (traza(lg, 300)) lg->log(300, "%s::svc()=>esMCAS calculo tstop..\n", nombre_);
        int transcurrido = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(ahora - inicio_).count());
        if (transcurrido >= tmax_) {
          if (traza(lg, 100)) lg->log(100, "%s:svc()=>supero el tiempo espera mmax.. To%d", nombre_, transcurrido);
          if (bloque_len_ == 0) {
            if (traza(lg, 300)) lg->log(300, "%s::svc()=>esMCNG bloqueLen==0 espera =0..\n", nombre_);
            inicio_ = ahora;
          } else {
            if (traza(lg, 300))
              lg->log(300, "%s::svc()=>regresa a RegTemp inicio =%d..\n", nombre_, static_cast<int>(pendiente_));
            int rc = envia_bloque();
            if (rc < 0) return rc;
            if (rc > 0) ACE_OS::sleep(ACE_Time_Value(0, (tmax_ > 0 ? tmax_ : 100) * 1000));
            continue;
          }
        } else {
          limite_ms = tmax_ - transcurrido;
          if (traza(lg, 100)) lg->log(100, "%s::svc()=>nueva espera.. To%d", nombre_, limite_ms);
        }
      }
    }

    if (!hay_trabajo()) {
      ACE_Time_Value espera(limite_ms / 1000, (limite_ms % 1000) * 1000);
      int r = 0;
      int leidos = 0;
      unsigned char* nuevo = buffer_.get() + pendiente_;
      const int listo = espera_lectura(socket_, bloque_len_ == 0 ? -1 : limite_ms);
      if (listo == 0) {
        r = REGZEV_TIMEOUT;
      } else {
        // Bytes (or the close) are there: the read itself never waits.
        REGZEV_Read(nuevo, socket_, r, &espera, nombre_, listo > 0, &leidos);
      }
      if (leidos > 0) {
        // A heartbeat at the start of the read is dropped, the rest is data.
        if (r == 1 && leidos >= static_cast<int>(LONGITUD_LATIDO) && es_latido(nuevo)) {
          std::memmove(nuevo, nuevo + LONGITUD_LATIDO, static_cast<size_t>(leidos) - LONGITUD_LATIDO);
          leidos -= static_cast<int>(LONGITUD_LATIDO);
        }
        pendiente_ += static_cast<size_t>(leidos);
      }
      if (leidos <= 0) {
        if (r == 1) continue;  // a lone heartbeat
        if (r == 0) {
          if (lg) lg->log(0, "%s::svc()=>ERROR Desconexion Puerto Local %d\n", nombre_, puerto_local_);
          salir_ = true;
          return -1;
        }
        if (r == REGZEV_TIMEOUT) {
          if (traza(lg, 100)) lg->log(100, "%s=>TIMEOUT EN Lectura ..REINTENTANDO\n", nombre_);
          continue;
        }
        if (salir_.load()) return 0;
        if (lg)
          lg->log(0, "%s::svc()=>ERROR (%d) LEYENDO REGISTRO ZEV Puerto Local %d \n", nombre_, errno,
                  puerto_local_);
        salir_ = true;
        return -1;
      }
    }
    if (!hay_trabajo()) continue;

    refresca_fecha();
    if (primero_) {
      // Heartbeats ahead of the first unit carry no agent code.
      while (pendiente_ >= LONGITUD_LATIDO && es_latido(buffer_.get())) descarta(LONGITUD_LATIDO);
      if (pendiente_ < 8) continue;
      int rc = primer_mensaje();
      if (rc != 0) return rc;
      primero_ = false;
    }
    int rc = (es_mcas_ && w->respuesta_7.load()) ? agrega() : reenvia(false);
    if (rc < 0) return rc;
    if (rc > 0) ACE_OS::sleep(ACE_Time_Value(0, (tmax_ > 0 ? tmax_ : 100) * 1000));
  }
  return 0;
}

int LocalReader::primer_mensaje() {
  QOR::qorLog* lg = bitacora();
  if (lg) {
    lg->log(0, "%s::svc()=>Primermsj\n", nombre_);
    lg->dump(0, 0, buffer_.get(), pendiente_ < 31 ? pendiente_ : 31);
  }
  char agente[5] = {};
  ebcdic_a_ascii(buffer_.get() + 4, agente, 4);
  if (lg) {
    lg->log(0, "%s::svc()=>Primermsj inicializa largom %s\n", nombre_, "00090");
    lg->log(0, "%s::svc()=>Primermsj transform ASCII\n", nombre_);
    lg->log(0, "%s::svc()=>Primermsj EBCDICTOASCII agente %s\n", nombre_, agente);
    lg->log(0, "%s::svc()=>Primermsj copia largo %s\n", nombre_, "00090");
    lg->log(0, "%s::svc()=>Primermsj copia agente %s\n", nombre_, agente);
  }
  unsigned char mensaje[LONGITUD_PRIMER_MENSAJE];
  construye_primer_mensaje(mensaje, agente);
  Bloque b = crea_bloque_datos(mensaje, sizeof mensaje);
  if (!b) {
    if (lg) lg->log(0, "%s::Svc() badalloc ERROR new Mb %s\n", nombre_, "bad_alloc");
    salir_ = true;
    return -1;
  }
  if (traza(lg, 100)) {
    lg->log(100, "%s::Svc() Bloque Length %d\n", nombre_, static_cast<int>(sizeof mensaje));
    lg->dump(100, 1, mensaje, sizeof mensaje);
  }
  if (encola_sin_plazo(cola(), b) != 0) {
    if (lg) lg->log(0, "%s::svc()=>ERROR ENCOLANDO DATOS PARA HOST Primermsj\n", nombre_);
    salir_ = true;
    return -1;
  }
  if (traza(lg, 100)) lg->log(100, "%s::svc()=>Envio al WriterHost Primermsj\n", nombre_);
  return 0;
}

int LocalReader::reenvia(bool todo) {
  QOR::qorLog* lg = bitacora();
  const unsigned char* base = buffer_.get();
  size_t off = 0;
  int rc = 0;
  while (pendiente_ - off >= (todo ? PREFIJO_UNIDAD : MINIMO_REENVIO)) {
    Unidad u;
    int l = siguiente_unidad(base + off, pendiente_ - off, u);
    if (l == UNIDAD_INCOMPLETA) break;
    if (l == UNIDAD_INVALIDA) {
      if (lg) lg->log(0, "%s::svc()=>ERROR LONGITUD DE REGISTRO INVALIDA Puerto Local %d\n", nombre_, puerto_local_);
      salir_ = true;
      rc = -1;
      break;
    }
    if (u.clase == Clase_Unidad::latido) {
      off += LONGITUD_LATIDO;
      continue;
    }
    if (traza(lg, 10))
      lg->log(10, "%s::Svc() indice=%d, largo=%d, Length %d\n", nombre_, static_cast<int>(off), l,
              static_cast<int>(pendiente_));
    Bloque b = crea_bloque_datos(base + off, static_cast<size_t>(l));
    if (!b) {
      if (lg) lg->log(0, "%s::Svc() badalloc ERROR new Mb %s\n", nombre_, "bad_alloc");
      salir_ = true;
      rc = -1;
      break;
    }
    if (traza(lg, 10)) lg->log(10, "%s::Svc() Bloque Length %d\n", nombre_, l);
    if (encola_sin_plazo(cola(), b) != 0) {
      if (lg) lg->log(0, "%s::svc()=>ERROR ENCOLANDO DATOS PARA HOST\n", nombre_);
      salir_ = true;
      rc = -1;
      break;
    }
    off += static_cast<size_t>(l);
  }
  descarta(off);
  return rc;
}

int LocalReader::agrega() {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 99)) lg->dump(99, 1, buffer_.get(), pendiente_);
  size_t off = 0;
  while (pendiente_ - off >= PREFIJO_UNIDAD) {
    Unidad u;
    int l = siguiente_unidad(buffer_.get() + off, pendiente_ - off, u);
    if (l == UNIDAD_INCOMPLETA) break;
    if (l == UNIDAD_INVALIDA) {
      if (lg) lg->log(0, "%s::svc()=>ERROR LONGITUD DE REGISTRO INVALIDA Puerto Local %d\n", nombre_, puerto_local_);
      descarta(off);
      salir_ = true;
      return -1;
    }
    if (u.clase == Clase_Unidad::latido) {
      off += LONGITUD_LATIDO;
      continue;
    }
    if (traza(lg, 10)) {
      lg->log(10, "%s::Svc() indice=%d, Length %d\n", nombre_, static_cast<int>(off), static_cast<int>(pendiente_));
      lg->log(10, "%s::Svc() indice=%d, largo=%d, Length %d\n", nombre_, static_cast<int>(off), l,
              static_cast<int>(pendiente_));
    }
    if (l > mmax_) {
      if (lg)
        lg->log(0, "%s::svc()=>ERROR UNIDAD DE %d BYTES MAYOR QUE MMAX=%d Puerto Local %d\n", nombre_, l, mmax_,
                puerto_local_);
      descarta(off);
      salir_ = true;
      return -1;
    }
    if (bloque_len_ + static_cast<size_t>(l) > static_cast<size_t>(mmax_)) {
      // The block is sent first; the unit opens the next one.
      descarta(off);
      off = 0;
      int rc = envia_bloque();
      if (rc != 0) return rc;
      continue;
    }
    std::memcpy(bloque_.data() + bloque_len_, buffer_.get() + off, static_cast<size_t>(l));
    bloque_len_ += static_cast<size_t>(l);
    off += static_cast<size_t>(l);
  }
  descarta(off);
  if (traza(lg, 10)) lg->log(10, "%s::svc()=> bloque. len=%d\n", nombre_, static_cast<int>(bloque_len_));
  return 0;
}

int LocalReader::envia_bloque() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  if (!conexion_->conectado()) {
    if (lg) lg->log(0, "Sin conexion Puerto Local %d", puerto_local_);
    salir_ = true;
    return -3;
  }
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>ingreso a comprimir.\n", nombre_);
  if (traza(lg, 300)) {
    lg->log(300, "%s::svc()=>LocalReader asigno iteracion ptrAux=buffer.ptr bytes %d..\n", nombre_,
            static_cast<int>(bloque_len_));
    size_t off = 0;
    int item = 0;
    while (off + PREFIJO_UNIDAD <= bloque_len_) {
      Unidad u;
      int l = siguiente_unidad(bloque_.data() + off, bloque_len_ - off, u);
      if (l <= 0) {
        lg->log(300, "%s::svc()=>falla longitud header iteracion\n", nombre_);
        break;
      }
      lg->log(300, "%s::svc()=>LocalReader iteracion set puntero[ultimo] %d\n", nombre_, static_cast<int>(off));
      lg->log(300, "%s::svc()=>LocalReader iteracion data descomp bytes (%u),item %d, bloque %d\n", nombre_,
              static_cast<unsigned>(l), item++, static_cast<int>(bloque_len_));
      lg->dump(300, 1, bloque_.data() + off, l < 31 ? static_cast<size_t>(l) : 31);
      off += static_cast<size_t>(l);
    }
  }

  const bool cifrar = w->encriptar.load();
  if (cifrar && !clave_cargada_) {
    if (!carga_clave_sesion(armador_->cifra(), salir_, nombre_, 100)) {
      salir_ = true;
      return -1;
    }
    clave_cargada_ = true;
  }
  int rc = armador_->arma(bloque_.data(), bloque_len_, cifrar, 1, 2);
  if (rc == Armador_Bloques::ERROR_COMPRESION) {
    if (lg) lg->log(0, "%s::svc()=>ERROR en compresion. Puerto Local %d\n", nombre_, puerto_local_);
    return 1;
  }
  if (rc == Armador_Bloques::ERROR_CIFRADO) {
    if (lg) lg->log(0, "%s::Svc() ERROR EN CIFRADO Puerto Local %d\n", nombre_, puerto_local_);
    return 1;
  }
  if (traza(lg, 10)) {
    lg->log(10, "%s::svc()=>egreso de comprimir.\n", nombre_);
    if (cifrar) lg->log(10, "%s::Svc() info luego del cifrado length %u\n", nombre_, armador_->ultimo_payload());
  }
  const auto& piezas = armador_->piezas();
  if (armador_->hubo_division() && lg)
    lg->log(0, "%s::svc()=>bloque de %d bytes dividido en %d partes (largo maximo %d)\n", nombre_,
            static_cast<int>(bloque_len_), static_cast<int>(piezas.size()), MAX_BLOQUE);

  for (const auto& p : piezas) {
    Bloque b = crea_bloque_datos(armador_->salida() + p.inicio, p.longitud);
    if (!b) {
      if (lg) lg->log(0, "%s::Svc() badalloc ERROR new bloque+5 Bytes %s\n", nombre_, "bad_alloc");
      salir_ = true;
      return -1;
    }
    if (traza(lg, 10)) {
      lg->log(10, "%s::svc()=>szlargo %04d.\n", nombre_, static_cast<int>(p.longitud));
      lg->log(10, "%s::Svc() Bloque Length %d\n", nombre_, static_cast<int>(p.longitud));
      lg->log(10, "%s::svc()=>encolando (%d)\n", nombre_, static_cast<int>(p.longitud));
      char prefijo[48];
      std::snprintf(prefijo, sizeof prefijo, "%s::svc()=>Q-HOST", nombre_);
      if (Cola_Mensajes* c = cola()) registra_cola(10, prefijo, *c);
    }
    if (encola_inmediato(cola(), b) != 0) {
      if (lg) lg->log(0, "%s::svc()=>ERROR ENCOLANDO DATOS PARA HOST Puerto local %d\n", nombre_, puerto_local_);
      salir_ = true;
      return -1;
    }
  }
  refresca_fecha();
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>limpio variables.\n", nombre_);
  if (traza(lg, 100)) lg->log(100, "%s::svc()=>inicializo 50k.\n", nombre_);
  bloque_len_ = 0;
  espera_activa_ = false;
  return 0;
}
