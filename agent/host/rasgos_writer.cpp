#include "agent/host/rasgos_writer.h"

// The record writer: presentation, heartbeat, one client at a time, and the
// end of the daily window ends the process (the service manager restarts it).
const Rasgos_Writer RASGOS_WRITER_REGISTRO = {
    "%s::iniciar()=>ERROR problemas iniciando thread",
    "%s::conectar()=>ERROR - host remoto no responde %s Puerto Remoto %d",
    nullptr,
    "%s::detener() badalloc ERROR new Mb8 %s\n",
    "ERROR PROBLEMAS EN EL ESCUCHA, PARANDO TODO Y SALIENDO",
    "%s::Svc() badalloc ERROR new ReaderHost %s\n",
    "%s::svc=>ERROR BORRANDO READER\n",
    {10, "%s::svc()=>decolar... %d\n"},
    {0, nullptr},
    {100, "%s::svc()=>>sale de decolar (%d)...\n"},
    {0, nullptr},
    "%s::svc()=>es DATA\n",
    "%s::svc()=>Decolando DATA=>HOST NO CONECTADO, ESPERANDO %d SEG.\n",
    "%s::svc()=>ERROR enviando a HOST Puerto Remoto %d",
    "%s::svc()=>Decolando HANGUP\n",
    "%s::svc()=>Decolando STATUS READERERROR\n",
    "%s::svc()=>Decolando TIPO DESCONOCIDO\n",
    /*ventana_al_conectar=*/true,
    /*lee_buffers_socket=*/true,
    /*socket_no_bloqueante=*/false,
    /*sale_fuera_de_horario=*/true,
    /*pausa_fallo_escucha_s=*/5,
    /*cierra_acceptor_2=*/true,
    /*espera_id=*/true,
    /*salir_si_falla_reader=*/true,
    /*espera_reader_inicializado=*/true,
    /*con_presentacion=*/true,
    /*resultado_svc=*/-1,
};

// The fixed-record writer: units carried untouched (no presentation, no
// heartbeat), several clients at once on one listener, and the end of the
// daily window never ends the process (the listener-owning writer sleeps
// until the window opens again).
const Rasgos_Writer RASGOS_WRITER_FIX = {
    "%s::iniciar()=>problemas iniciando thread",
    "%s::conectar()=>ERROR - host remoto no responde %s",
    "%s::desconectar()=>bajando escuchas",
    "%s::detener() badalloc Error new Mb8 %s\n",
    "PROBLEMAS EN EL ESCUCHA, PARANDO TODO Y SALIENDO",
    "%s::Svc() badalloc Error new ReaderHostFix %s\n",
    "%s::svc=>BORRANDO READER\n",
    {300, "%s::svc()=>>mb=0...\n"},
    {10, "%s::svc()=>decolar..."},
    {300, "%s::svc()=>>salio getq ...\n"},
    {10, "%s::svc()=>decolar FIN"},
    "%s::svc()=>RECIBIENDO DATA\n",
    "%s::svc()=>RECIBIENDO DATA=>HOST NO CONECTADO, ESPERANDO %d SEG.\n",
    "%s::svc()=>ERROR enviando a HOST",
    "%s::svc()=>RECIBIENDO HANGUP\n",
    "%s::svc()=>RECIBIENDO STATUS READERERROR\n",
    "%s::svc()=>RECIBIDO TIPO DESCONOCIDO\n",
    /*ventana_al_conectar=*/false,
    /*lee_buffers_socket=*/false,
    /*socket_no_bloqueante=*/true,
    /*sale_fuera_de_horario=*/false,
    /*pausa_fallo_escucha_s=*/0,
    /*cierra_acceptor_2=*/false,
    /*espera_id=*/false,
    /*salir_si_falla_reader=*/false,
    /*espera_reader_inicializado=*/false,
    /*con_presentacion=*/false,
    /*resultado_svc=*/0,
};
