#include "agent/host/rasgos_writer.h"

namespace {

// The record writer: presentation, heartbeat, one client at a time, and the
// end of the daily window ends the process (the service manager restarts it).
RasgosWriter rasgos_registro() {
  RasgosWriter r{};
  r.iniciar_error = "%s::iniciar()=>ERROR problemas iniciando thread";
  r.conectar_error = "%s::conectar()=>ERROR - host remoto no responde %s Puerto Remoto %d";
  r.desconectar_extra = nullptr;
  r.detener_badalloc = "%s::detener() badalloc ERROR new Mb8 %s\n";
  r.escucha_error = "ERROR PROBLEMAS EN EL ESCUCHA, PARANDO TODO Y SALIENDO";
  r.reader_badalloc = "%s::Svc() badalloc ERROR new ReaderHost %s\n";
  r.reader_borrado = "%s::svc=>ERROR BORRANDO READER\n";
  r.decolar_antes = {10, "%s::svc()=>decolar... %d\n"};
  r.decolar_antes_2 = {0, nullptr};
  r.decolar_salida = {100, "%s::svc()=>>sale de decolar (%d)...\n"};
  r.decolar_fin = {0, nullptr};
  r.datos = "%s::svc()=>es DATA\n";
  r.datos_espera = "%s::svc()=>Decolando DATA=>HOST NO CONECTADO, ESPERANDO %d SEG.\n";
  r.envio_error = "%s::svc()=>ERROR enviando a HOST Puerto Remoto %d";
  r.colgar = "%s::svc()=>Decolando HANGUP\n";
  r.error_lector = "%s::svc()=>Decolando STATUS READERERROR\n";
  r.desconocido = "%s::svc()=>Decolando TIPO DESCONOCIDO\n";
  r.ventana_al_conectar = true;
  r.lee_buffers_socket = true;
  r.socket_no_bloqueante = false;
  r.sale_fuera_de_horario = true;
  r.pausa_fallo_escucha_s = 5;
  r.cierra_acceptor_2 = true;
  r.espera_id = true;
  r.salir_si_falla_reader = true;
  r.espera_reader_inicializado = true;
  r.con_presentacion = true;
  r.resultado_svc = -1;
  return r;
}

// The fixed-record writer: units carried untouched (no presentation, no
// heartbeat), several clients at once on one listener, and the end of the
// daily window never ends the process (the listener watcher sleeps
// until the window opens again).
RasgosWriter rasgos_fix() {
  RasgosWriter r{};
  r.iniciar_error = "%s::iniciar()=>problemas iniciando thread";
  r.conectar_error = "%s::conectar()=>ERROR - host remoto no responde %s";
  r.desconectar_extra = "%s::desconectar()=>bajando escuchas";
  r.detener_badalloc = "%s::detener() badalloc Error new Mb8 %s\n";
  r.escucha_error = "PROBLEMAS EN EL ESCUCHA, PARANDO TODO Y SALIENDO";
  r.reader_badalloc = "%s::Svc() badalloc Error new ReaderHostFix %s\n";
  r.reader_borrado = "%s::svc=>BORRANDO READER\n";
  r.decolar_antes = {300, "%s::svc()=>>mb=0...\n"};
  r.decolar_antes_2 = {10, "%s::svc()=>decolar..."};
  r.decolar_salida = {300, "%s::svc()=>>salio getq ...\n"};
  r.decolar_fin = {10, "%s::svc()=>decolar FIN"};
  r.datos = "%s::svc()=>RECIBIENDO DATA\n";
  r.datos_espera = "%s::svc()=>RECIBIENDO DATA=>HOST NO CONECTADO, ESPERANDO %d SEG.\n";
  r.envio_error = "%s::svc()=>ERROR enviando a HOST";
  r.colgar = "%s::svc()=>RECIBIENDO HANGUP\n";
  r.error_lector = "%s::svc()=>RECIBIENDO STATUS READERERROR\n";
  r.desconocido = "%s::svc()=>RECIBIDO TIPO DESCONOCIDO\n";
  r.ventana_al_conectar = false;
  r.lee_buffers_socket = false;
  r.socket_no_bloqueante = true;
  r.sale_fuera_de_horario = false;
  r.pausa_fallo_escucha_s = 0;
  r.cierra_acceptor_2 = false;
  r.espera_id = false;
  r.salir_si_falla_reader = false;
  r.espera_reader_inicializado = false;
  r.con_presentacion = false;
  r.resultado_svc = 0;
  return r;
}

}  // namespace

const RasgosWriter RASGOS_WRITER_REGISTRO = rasgos_registro();
const RasgosWriter RASGOS_WRITER_FIX = rasgos_fix();
