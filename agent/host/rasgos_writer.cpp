#include "agent/host/rasgos_writer.h"

namespace {

// Each field once, the record tasks' value first and the fixed-record
// tasks' second, so every difference between the two reads on one line.
//  - record tasks: the end of the daily window ends the process (the service
//    manager restarts it);
//  - fixed-record tasks: the end of the daily window never ends the process
//    (the listener watcher sleeps until the window opens again).
// What only the session writers do differently (presentation, heartbeat,
// one client at a time) is in their strategies (estrategia_registro.h,
// estrategia_fix.h).
template <typename T>
T de(bool fix, T registro, T fijo) {
  return fix ? fijo : registro;
}

RasgosWriter rasgos(bool fix) {
  using L = RasgosWriter::Linea;
  RasgosWriter r{};
  r.entramado = fix ? &ENTRAMADO_FIX : &ENTRAMADO_REGISTRO;
  r.iniciar_error =
      de(fix, "%s::iniciar()=>ERROR problemas iniciando thread", "%s::iniciar()=>problemas iniciando thread");
  r.conectar_error =
      de(fix, "%s::conectar()=>ERROR - host remoto no responde %s Puerto Remoto %d",
         "%s::conectar()=>ERROR - host remoto no responde %s");
  r.desconectar_extra = de<const char*>(fix, nullptr, "%s::desconectar()=>bajando escuchas");
  r.detener_badalloc =
      de(fix, "%s::detener() badalloc ERROR new Mb8 %s\n", "%s::detener() badalloc Error new Mb8 %s\n");
  r.escucha_error = de(fix, "ERROR PROBLEMAS EN EL ESCUCHA, PARANDO TODO Y SALIENDO",
                       "PROBLEMAS EN EL ESCUCHA, PARANDO TODO Y SALIENDO");
  r.reader_badalloc =
      de(fix, "%s::Svc() badalloc ERROR new ReaderHost %s\n", "%s::Svc() badalloc Error new ReaderHostFix %s\n");
  r.reader_borrado = de(fix, "%s::svc=>ERROR BORRANDO READER\n", "%s::svc=>BORRANDO READER\n");
  r.decolar_antes = de(fix, L{10, "%s::svc()=>decolar... %d\n"}, L{300, "%s::svc()=>>mb=0...\n"});
  r.decolar_antes_2 = de(fix, L{0, nullptr}, L{10, "%s::svc()=>decolar..."});
  r.decolar_salida =
      de(fix, L{100, "%s::svc()=>>sale de decolar (%d)...\n"}, L{300, "%s::svc()=>>salio getq ...\n"});
  r.decolar_fin = de(fix, L{0, nullptr}, L{10, "%s::svc()=>decolar FIN"});
  r.datos = de(fix, "%s::svc()=>es DATA\n", "%s::svc()=>RECIBIENDO DATA\n");
  r.datos_espera = de(fix, "%s::svc()=>Decolando DATA=>HOST NO CONECTADO, ESPERANDO %d SEG.\n",
                      "%s::svc()=>RECIBIENDO DATA=>HOST NO CONECTADO, ESPERANDO %d SEG.\n");
  r.envio_error = de(fix, "%s::svc()=>ERROR enviando a HOST Puerto Remoto %d", "%s::svc()=>ERROR enviando a HOST");
  r.colgar = de(fix, "%s::svc()=>Decolando HANGUP\n", "%s::svc()=>RECIBIENDO HANGUP\n");
  r.error_lector =
      de(fix, "%s::svc()=>Decolando STATUS READERERROR\n", "%s::svc()=>RECIBIENDO STATUS READERERROR\n");
  r.desconocido = de(fix, "%s::svc()=>Decolando TIPO DESCONOCIDO\n", "%s::svc()=>RECIBIDO TIPO DESCONOCIDO\n");
  r.ventana_termina_proceso = !fix;
  r.lee_buffers_socket = !fix;
  r.pausa_fallo_escucha_s = de(fix, 5, 0);
  r.resultado_svc = de(fix, -1, 0);
  return r;
}

}  // namespace

const RasgosWriter RASGOS_WRITER_REGISTRO = rasgos(false);
const RasgosWriter RASGOS_WRITER_FIX = rasgos(true);
