/*
 * Takes a link through its cycle: elige_direccion picks an address, abre connects to it and
 * publishes the socket, cierra shuts it down, and the next elige_direccion moves on to another
 * address. abre depends on an earlier elige_direccion, because puerto_valido_ starts false and
 * makes it fail. lock_ ties the handle to the two reader flags, so the later of cierra and
 * reader_detenido does the closing. Counters and journal events follow changes of conectado_, not
 * the number of calls.
 */
#include "agent/host/enlace_host.h"

#include <ace/OS_NS_sys_socket.h>
#include <ace/SOCK_Connector.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "agent/com/opciones_socket.h"
#include "agent/config/bitacora.h"
#include "agent/config/contadores.h"
#include "agent/config/puerto.h"
#include "agent/observa/diario.h"
#include "libqor/com/com_tcp.h"
#include "libqor/util/utilidades.h"

EnlaceHost::EnlaceHost(const char* nombre, const AjustesConexion& ajustes, const RasgosWriter& rasgos)
    : nombre_(nombre), ajustes_(ajustes), rasgos_(rasgos) {}

EnlaceHost::~EnlaceHost() {
  marca_caido();
  cierra_socket();
}

// Takes no lock and does not look at reader_vivo_, so the reader must have been stopped before
// this runs.
void EnlaceHost::cierra_socket() {
  if (stream_.get_handle() != ACE_INVALID_HANDLE) stream_.close();
}

void EnlaceHost::elige_direccion() {
  QOR::qorLog* lg = bitacora();
  char clave_puerto[32];
  std::snprintf(clave_puerto, sizeof clave_puerto, "PORTTARGET_%d", ajustes_.conexion);
  const char* clave_ip = "IP_ZEV_1";
  // Saved before the switch advances indice_ip_: with indice_ip_ at 2, this try uses 2 and the
  // next one 3. abre reports the saved index once the connect succeeds.
  indice_ip_usado_ = indice_ip_;
  switch (indice_ip_) {
    case 2:
      clave_ip = "IP_ZEV_2";
      lg->log(10, "%s::Ip secundaria es %s", nombre_, clave_ip);
      indice_ip_ = 3;
      break;
    case 3:
      clave_ip = "IP_ZEV_3";
      lg->log(10, "%s::Ip Tercera es %s", nombre_, clave_ip);
      indice_ip_ = 1;
      break;
    default:
      clave_ip = "IP_ZEV_1";
      lg->log(10, "%s:: Ip principal es %s", nombre_, clave_ip);
      indice_ip_ = 2;
      break;
  }
  const std::string& puerto = ajustes_.puerto_host;
  // The digit at position 7 of the key selects the entry: "IP_ZEV_2" gives '2' - '1' = 1. A key of
  // another length would break this.
  const std::string& host = ajustes_.ip_host[clave_ip[7] - '1'];
  // A port that is not 1..65535 is refused (the connect then fails with its
  // line) rather than wrapped into some other port.
  const int numero = puerto_de_texto(puerto);
  puerto_valido_ = numero > 0;
  if (!puerto_valido_)
    lg->log(0, "%s::set_host_address=>ERROR puerto invalido %s=[%s]\n", nombre_, clave_puerto, puerto.c_str());
  addr_.set(static_cast<u_short>(puerto_valido_ ? numero : 0), host.c_str());
  char texto[64] = {};
  addr_.get_host_addr(texto, sizeof texto);
  lg->log(10, "%s::set_host_address=>dir_host=[%s:%d]\n", nombre_, texto, addr_.get_port_number());
}

int EnlaceHost::abre(QOR::Com_TCP& com) {
  QOR::qorLog* lg = bitacora();
  ACE_SOCK_Stream nuevo;
  ACE_SOCK_Connector conector;
  // No connect runs for a refused port, so errno is given a reason here for the error lines below.
  if (!puerto_valido_) errno = EINVAL;
  if (!puerto_valido_ || conector.connect(nuevo, addr_) == -1) {
    lg->log(0, rasgos_.conectar_error, nombre_, errno_texto().c_str(), addr_.get_port_number());
    lg->log(300, "%s::conectar() RC=-1", nombre_);
    ajustes_.cuentas().anota_error("host remoto no responde " + texto_direccion() + ": " + errno_texto());
    nuevo.close();
    lg->log(300, "%s::conectar() close_reader", nombre_);
    lg->log(300, "%s::conectar() close_writer", nombre_);
    lg->log(300, "%s::conectar() close", nombre_);
    errno = 0;
    marca_caido();
    sesion_ = false;
    lg->log(300, "%s::conectar() conectado.sesion false", nombre_);
    return -1;
  }
  const ACE_HANDLE h = nuevo.get_handle();
  ACE_INET_Addr remoto;
  nuevo.get_remote_addr(remoto);
  lg->log(10, "%s::conectar()=>HANDLE=%d Port=%d\n", nombre_, static_cast<int>(h), remoto.get_port_number());

  const OpcionesSocket& opciones = ajustes_.socket;
  SetTcpOption(h, "TCP_SNDBUF", opciones);
  SetTcpOption(h, "TCP_RCVBUF", opciones);
  lg->log(10, "%s::conectar()=>TCP_KEEPALIVE=%s\n", nombre_, opciones.keepalive.mostrado());
  if (opciones.keepalive.entero() != 0) SetKeepaliveOptions(h, opciones);
  static const char* const nombres[] = {"TCP_NODELAY", "TCP_KEEPIDLE", "TCP_KEEPINTVL", "TCP_KEEPCNT"};
  for (const char* op : nombres) {
    // The pointer is dereferenced at once, so a name added to the table must be one that valor()
    // knows. A value of 0 leaves the option unset and only logs it.
    const ValorAjuste& v = *opciones.valor(op);
    if (v.entero() != 0)
      SetTcpOption(h, op, opciones);
    else
      lg->log(10, "%s::conectar()=>sin %s=%s\n", nombre_, op, v.mostrado());
  }
  // Switched on after the connect has returned, so the connect itself still blocks.
  if (rasgos_.entramado->socket_no_bloqueante) nuevo.enable(ACE_NONBLOCK);
  if (rasgos_.lee_buffers_socket) TrazaBuffersSocket(h, nombre_, "conectar");
  char texto[64] = {};
  remoto.get_host_addr(texto, sizeof texto);
  lg->log(0, "%s::conectar()=>conexion establecida REM-DIR=[%s:%d]\n", nombre_, texto, remoto.get_port_number());
  {
    ACE_Guard<ACE_Thread_Mutex> g(lock_);
    stream_.set_handle(h);
    // Reset together with the new handle; left true, it would make reader_detenido close this new
    // socket.
    cierre_pendiente_ = false;
  }
  nuevo.set_handle(ACE_INVALID_HANDLE);
  com.set_nombre(nombre_);
  // The address of the member is passed, not that of nuevo, which ends with this call.
  com.set_stream(&stream_);
  if (ajustes_.debug_comm) com.set_log(bitacora());
  indice_ip_ok_ = indice_ip_usado_;
  if (!conectado_.exchange(true)) {
    Contadores::instancia().enlace_arriba();
    ajustes_.cuentas().enlace_establecido(indice_ip_usado_);
    {
      // This scope must end before anuncia, which locks the same non-recursive mutex and would
      // otherwise deadlock.
      std::lock_guard<std::mutex> g(mutex_anuncio_);
      char texto[64] = {};
      addr_.get_host_addr(texto, sizeof texto);
      host_anunciado_ = texto;
      puerto_anunciado_ = addr_.get_port_number();
    }
    anuncia("Enlace con el host establecido");
  }
  return 0;
}

void EnlaceHost::cierra() {
  QOR::qorLog* lg = bitacora();
  ACE_Guard<ACE_Thread_Mutex> g(lock_);
  if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>mtx_aquire ...\n", nombre_);
  if (stream_.get_handle() != ACE_INVALID_HANDLE) {
    stream_.close_reader();
    if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>close_reader ...\n", nombre_);
    stream_.close_writer();
    if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>close_writer ...\n", nombre_);
    if (reader_vivo_) {
      // The shutdown above already wakes a blocked reader; the descriptor number stays taken until
      // reader_detenido, so the system cannot give it to another socket meanwhile.
      cierre_pendiente_ = true;
    } else {
      stream_.close();
      if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>close ...\n", nombre_);
    }
  }
  // Runs with lock_ held and may take mutex_anuncio_ through anuncia, so code holding
  // mutex_anuncio_ must not take lock_.
  marca_caido();
  sesion_ = false;
}

void EnlaceHost::marca_caido() {
  // The exchange lets just one of several callers see true, so each rise counted in abre is
  // matched by one fall.
  if (!conectado_.exchange(false)) return;
  Contadores::instancia().enlace_abajo();
  ajustes_.cuentas().enlace_perdido();
  anuncia("Enlace con el host cerrado");
}

std::string EnlaceHost::texto_direccion() const {
  char texto[64] = {};
  addr_.get_host_addr(texto, sizeof texto);
  return std::string(texto) + ":" + std::to_string(addr_.get_port_number());
}

void EnlaceHost::anuncia(const char* que) const {
  if (!Diario::activo()) return;
  // The address of the link as it was established: a link may be closed from
  // another thread than the one that chooses the next address.
  std::lock_guard<std::mutex> g(mutex_anuncio_);
  Diario::evento(LOG_NOTICE,
                 std::string(que) + " " + host_anunciado_ + ":" + std::to_string(puerto_anunciado_) + " (conexion " +
                     std::to_string(ajustes_.conexion) + ")",
                 ajustes_.conexion, host_anunciado_, puerto_anunciado_);
}

// Must come before the reader's first read; otherwise cierra would close the handle under it.
void EnlaceHost::reader_iniciado() {
  ACE_Guard<ACE_Thread_Mutex> g(lock_);
  reader_vivo_ = true;
}

void EnlaceHost::reader_detenido() {
  ACE_Guard<ACE_Thread_Mutex> g(lock_);
  reader_vivo_ = false;
  if (cierre_pendiente_) {
    stream_.close();
    cierre_pendiente_ = false;
  }
}
