// The aggregated path of LocalReader: units gathered into blocks bounded by
// MMAX, each compressed (and enciphered when the host asked for it) and sent
// to the host, by the block relay's threads when it runs.
#include <cstring>
#include <new>
#include <thread>

#include "agent/config/bitacora.h"
#include "agent/config/contadores.h"
#include "agent/hilos/cola.h"
#include "agent/hilos/crea_o_nulo.h"
#include "agent/local/local_reader.h"
#include "agent/local/traza_registros.h"
#include "agent/proto/clave_sesion_local.h"
#include "agent/proto/unidad.h"
#include "libqor/log/qor_log.h"

int LocalReader::agrega() {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 99)) lg->dump(99, 1, leido_.datos(), leido_.pendiente());
  CuentaRegistros cuenta(ajustes_.conexion);
  // Units taken into the block are copied a run at a time: the run of
  // units accepted since the last copy lies back to back in the read
  // buffer, from `desde`, `juntos` bytes.
  size_t desde = 0;
  size_t juntos = 0;
  auto copia = [&] {
    if (juntos == 0) return;
    std::memcpy(bloque_.data() + bloque_len_, leido_.datos() + desde, juntos);
    bloque_len_ += juntos;
    juntos = 0;
  };
  size_t off = 0;
  while (leido_.pendiente() - off >= PREFIJO_UNIDAD) {
    Unidad u;
    int l = siguiente_unidad(leido_.datos() + off, leido_.pendiente() - off, u);
    if (l == UNIDAD_INCOMPLETA) break;
    if (l == UNIDAD_INVALIDA) {
      lg->log(0, "%s::svc()=>ERROR LONGITUD DE REGISTRO INVALIDA Puerto Local %d\n", nombre_, puerto_local_);
      copia();
      leido_.descarta(off);
      rechazada_ = true;
      salir_ = true;
      return -1;
    }
    if (u.clase == ClaseUnidad::latido) {
      copia();
      off += LONGITUD_LATIDO;
      continue;
    }
    if (traza(lg, 10)) {
      lg->log(10, "%s::Svc() indice=%d, Length %d\n", nombre_, static_cast<int>(off), static_cast<int>(leido_.pendiente()));
      lg->log(10, "%s::Svc() indice=%d, largo=%d, Length %d\n", nombre_, static_cast<int>(off), l,
              static_cast<int>(leido_.pendiente()));
    }
    if (l > mmax_) {
      lg->log(0, "%s::svc()=>ERROR UNIDAD DE %d BYTES MAYOR QUE MMAX=%d Puerto Local %d\n", nombre_, l, mmax_,
              puerto_local_);
      copia();
      leido_.descarta(off);
      rechazada_ = true;
      salir_ = true;
      return -1;
    }
    if (bloque_len_ + juntos + static_cast<size_t>(l) > static_cast<size_t>(mmax_)) {
      // The block is sent first; the unit opens the next one.
      copia();
      leido_.descarta(off);
      off = 0;
      cuenta.anota();
      int rc = envia_bloque();
      if (rc != 0) return rc;
      continue;
    }
    // Counted once it is in the block (a unit that did not fit comes round again).
    cuenta.uno();
    if (juntos == 0) desde = off;
    juntos += static_cast<size_t>(l);
    off += static_cast<size_t>(l);
  }
  copia();
  leido_.descarta(off);
  if (traza(lg, 10)) lg->log(10, "%s::svc()=> bloque. len=%d\n", nombre_, static_cast<int>(bloque_len_));
  return 0;
}

int LocalReader::envia_bloque() {
  if (!conexion_->conectado()) {
    bitacora()->log(0, "Sin conexion Puerto Local %d", puerto_local_);
    salir_ = true;
    return -3;
  }
  if (usa_relevo()) {
    // The relay encodes and sends it while this thread gathers the next
    // one; a failure of an earlier block shows here.
    const int rc = relevo_->entrega(bloque_, bloque_len_);
    bloque_len_ = 0;
    espera_.termina();
    return rc;
  }
  int rc = codifica(*codificadores_[0], bloque_.data(), bloque_len_, salidas_[0]);
  if (rc == 0) rc = envia_codificado(salidas_[0], bloque_len_);
  if (rc == 0) {
    bloque_len_ = 0;
    espera_.termina();
  }
  return rc;
}

bool LocalReader::usa_relevo() {
  if (relevo_) return true;
  if (sin_relevo_) return false;
  // With the per-unit traces on, every step stays on this thread so that
  // the trace keeps its order.
  sin_relevo_ = traza(bitacora(), 10);
  if (sin_relevo_) return false;
  // One encoder per relay thread (room for them was reserved at the start)
  // and one output per slot; with fewer cores than threads, fewer threads.
  const unsigned nucleos = std::thread::hardware_concurrency();
  size_t hilos = nucleos > 0 && nucleos < HILOS_RELEVO ? nucleos : HILOS_RELEVO;
  while (codificadores_.size() < hilos) {
    Codificador* c = crea_o_nulo<Codificador>();
    if (!c) break;
    codificadores_.emplace_back(c);
  }
  hilos = codificadores_.size();
  try {
    salidas_.resize(RelevoBloques::ranuras(hilos));
  } catch (const std::bad_alloc&) {
    sin_relevo_ = true;
    return false;
  }
  relevo_.reset(crea_o_nulo<RelevoBloques>(
      [this](size_t hilo, size_t ranura, const unsigned char* datos, size_t n) {
        return codifica(*codificadores_[hilo], datos, n, salidas_[ranura]);
      },
      [this](size_t ranura, size_t n) { return envia_codificado(salidas_[ranura], n); },
      [this] { return salir_.load(); }, tmax_ > 0 ? tmax_ : 100));
  if (relevo_ && relevo_->inicia(bloque_.size(), hilos)) return true;
  relevo_.reset();
  sin_relevo_ = true;
  return false;
}

int LocalReader::termina_relevo() {
  if (!relevo_) return 0;
  const int rc = relevo_->espera();
  relevo_.reset();
  return rc;
}

int LocalReader::codifica(Codificador& c, const unsigned char* datos, size_t n, ArmadorBloques::Salida& salida) {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>ingreso a comprimir.\n", nombre_);
  traza_registros(lg, nombre_, "LocalReader", true, datos, n);

  const bool cifrar = conexion_->encriptar();
  if (cifrar && !c.clave_cargada) {
    if (!carga_clave_sesion(c.armador.cifra(), salir_, nombre_, 100)) {
      salir_ = true;
      return -1;
    }
    c.clave_cargada = true;
  }
  const int rc = c.armador.arma(datos, n, cifrar, 1, 2);
  if (rc == ArmadorBloques::ERROR_COMPRESION) {
    lg->log(0, "%s::svc()=>ERROR en compresion. Puerto Local %d\n", nombre_, puerto_local_);
    return 1;
  }
  if (rc == ArmadorBloques::ERROR_CIFRADO) {
    lg->log(0, "%s::Svc() ERROR EN CIFRADO Puerto Local %d\n", nombre_, puerto_local_);
    return 1;
  }
  if (traza(lg, 10)) {
    lg->log(10, "%s::svc()=>egreso de comprimir.\n", nombre_);
    if (cifrar) lg->log(10, "%s::Svc() info luego del cifrado length %u\n", nombre_, c.armador.ultimo_payload());
  }
  c.armador.intercambia_salida(salida);
  return 0;
}

int LocalReader::envia_codificado(const ArmadorBloques::Salida& salida, size_t n) {
  QOR::qorLog* lg = bitacora();
  const auto& piezas = salida.piezas;
  ajustes_.cuentas().bloque_al_host(n, piezas.empty() ? 0 : piezas.back().inicio + piezas.back().longitud);
  if (salida.division)
    lg->log(0, "%s::svc()=>bloque de %d bytes dividido en %d partes (largo maximo %d)\n", nombre_,
            static_cast<int>(n), static_cast<int>(piezas.size()), MAX_BLOQUE);

  // The pieces lie back to back: below the per-unit traces they go straight
  // to the host when nothing waits for the session writer, and only what
  // did not go is queued (a cut piece's rest as it is).
  size_t ido = 0;
  if (!traza(lg, 10) && !piezas.empty())
    ido = entrega_.directo(salida.bytes.data(), piezas.back().inicio + piezas.back().longitud);
  for (const auto& p : piezas) {
    if (p.inicio + p.longitud <= ido) continue;
    const size_t desde = ido > p.inicio ? ido : p.inicio;
    const EntregaDirecta::Resultado r =
        entrega_.encola(salida.bytes.data() + desde, p.inicio + p.longitud - desde, time_queue_, false, [&](Bloque&) {
          if (!traza(lg, 10)) return;
          lg->log(10, "%s::svc()=>szlargo %04d.\n", nombre_, static_cast<int>(p.longitud));
          lg->log(10, "%s::Svc() Bloque Length %d\n", nombre_, static_cast<int>(p.longitud));
          lg->log(10, "%s::svc()=>encolando (%d)\n", nombre_, static_cast<int>(p.longitud));
          char prefijo[48];
          std::snprintf(prefijo, sizeof prefijo, "%s::svc()=>Q-HOST", nombre_);
          if (ColaMensajes* q = cola()) registra_cola(10, prefijo, *q);
        });
    if (r != EntregaDirecta::HECHO)
      return fallo_entrega(r, "%s::Svc() badalloc ERROR new bloque+5 Bytes %s\n",
                           "%s::svc()=>ERROR ENCOLANDO DATOS PARA HOST Puerto local %d\n", puerto_local_);
  }
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>limpio variables.\n", nombre_);
  if (traza(lg, 100)) lg->log(100, "%s::svc()=>inicializo 50k.\n", nombre_);
  return 0;
}
