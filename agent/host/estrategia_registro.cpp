/*
 * Gives the session writer its variations for a record connection: the four opening switches are
 * all on, the host reader is a ReaderHost, and each look at the window goes to VentanaHost.
 */
#include "agent/host/estrategia_registro.h"

#include "agent/config/ajustes_conexion.h"
#include "agent/hilos/crea_o_nulo.h"
#include "agent/host/reader_host.h"
#include "agent/host/ventana_host.h"
#include "agent/proto/unidad.h"

EstrategiaRegistro::EstrategiaRegistro()
    : EstrategiaWriter("WriterHost", RASGOS_WRITER_REGISTRO,
                       Apertura{/*suspende_escucha=*/true, /*espera_id=*/true, /*sale_si_falla_reader=*/true,
                                /*reader_con_intentos=*/true}) {}

EstrategiaWriter::Latido EstrategiaRegistro::latido(const AjustesConexion& ajustes) const {
  // A TEST of 4 gives 60 seconds; zero or a negative value gives 0, which means no heartbeat.
  return {ajustes.test > 0 ? ajustes.test * 15 : 0, LATIDO, LONGITUD_LATIDO};
}

ReaderHostBase* EstrategiaRegistro::crea_reader(ACE_SOCK_Stream* stream, const AjustesConexion& ajustes,
                                                interface_msg_queue* local_writer, interface_conexion* writer) {
  return crea_o_nulo<ReaderHost>(stream, ajustes, local_writer, writer);
}

void EstrategiaRegistro::revisa_ventana(VentanaHost& ventana) { ventana.marca_fuera(); }
