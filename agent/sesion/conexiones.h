// Building one configured connection of the agent: the pair of a listener
// watcher (the host-side task that owns the listener) and the acceptor of
// local clients.
#pragma once

#include <memory>

#include "agent/config/ajustes_conexion.h"
#include "agent/hilos/interfaces.h"

class ACE_Reactor;

// One connection's pair as the main task keeps it.
struct ParConexion {
  std::unique_ptr<interface_Writers> writer;
  std::unique_ptr<interface_Client_Accept> acceptor;
};

// Builds the pair of the connection whose settings are `ajustes` (connection
// n = ajustes.conexion, 1-based; every task of the pair and of its sessions
// takes its settings from there):
//   typesource 0: a listener watcher VigiaEscucha (traced as "WriterHost")
//                 with its own QOR::Com_TCP, and a Client_Accept with
//                 internal role index 3 linked to it;
//   typesource 1: the same with VigiaEscuchaFix ("WriterHostFix") and
//                 Client_AcceptFix.
// `mcas` marks an MCAS connection. Both pointers stay null when nothing could
// be built (the main task then skips the connection). Returns 0, or -1 when
// the pair could not be built. May throw std::bad_alloc.
int crea_conexion(const AjustesConexion& ajustes, bool mcas, int typesource, ACE_Reactor* reactor,
                  ParConexion& par);
