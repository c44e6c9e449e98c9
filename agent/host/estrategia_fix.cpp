/*
 * Gives the session writer its variations for a fixed-record connection: the four opening switches
 * are all off, the host reader is a ReaderHostFix, and the hook before a send only prints. No
 * state is kept here between calls.
 */
#include "agent/host/estrategia_fix.h"

#include <cstdio>

#include "agent/config/ajustes_conexion.h"
#include "agent/hilos/crea_o_nulo.h"
#include "agent/host/reader_host_fix.h"
#include "agent/host/ventana_host.h"

EstrategiaFix::EstrategiaFix()
    : EstrategiaWriter("WriterHostFix", RASGOS_WRITER_FIX,
                       Apertura{/*suspende_escucha=*/false, /*espera_id=*/false, /*sale_si_falla_reader=*/false,
                                /*reader_con_intentos=*/false}) {}

ReaderHostBase* EstrategiaFix::crea_reader(ACE_SOCK_Stream* stream, const AjustesConexion& ajustes,
                                           interface_msg_queue* local_writer, interface_conexion* writer) {
  return crea_o_nulo<ReaderHostFix>(stream, ajustes, local_writer, writer);
}

void EstrategiaFix::revisa_ventana(VentanaHost& ventana) {
  // The session goes on outside the window: the check is only traced.
  int ahora = 0;
  ventana.mira_fix(ahora);
}

void EstrategiaFix::antes_de_enviar(const AjustesConexion& ajustes) {
  std::printf("antes timeout \n");
  // The value printed is the one the writer then passes to enviar().
  std::printf("vlog desde el cfgs %d  \n", ajustes.timeout);
}
