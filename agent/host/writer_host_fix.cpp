/*
 * Supplies what a fixed-record session does its own way: it builds the ReaderHostFix on the
 * writer's own socket, keeps running whatever the daily window says, and prints the timeout ahead
 * of a send.
 */
#include "agent/host/writer_host_fix.h"

#include <cstdio>

#include "agent/config/bitacora.h"
#include "agent/host/reader_host_fix.h"
#include "agent/hilos/crea_tarea.h"

WriterHostFix::WriterHostFix(const AjustesConexion& ajustes, short es_mcas, QOR::Com_TCP* com, VinculoSesion& sesion,
                             EscuchaLocal* acceptor)
    : WriterSesion("WriterHostFix", ajustes, es_mcas, com, RASGOS_WRITER_FIX, sesion, acceptor, 0) {}

WriterHostFix::~WriterHostFix() = default;

ReaderHostBase* WriterHostFix::crea_reader() {
  // local_writer() is read here, so the handler must already have been handed in.
  return crea_tarea<ReaderHostFix>(stream(), hilo_.ajustes_, local_writer(), this);
}

void WriterHostFix::revisa_ventana() {
  // The session goes on outside the window: the check is only traced.
  int ahora = 0;
  hilo_.ventana_.mira_fix(ahora);
}

void WriterHostFix::antes_de_enviar() {
  std::printf("antes timeout \n");
  std::printf("vlog desde el cfgs %d  \n", hilo_.ajustes_.timeout);
}
