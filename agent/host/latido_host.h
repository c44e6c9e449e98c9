// LatidoHost - the session writer's dequeue with its heartbeat clock. With
// an interval (seconds; 0: no heartbeat), a dequeue waits at most that long
// without traffic: data the local reader sent to the host directly
// (SalidaDirecta) counts as traffic, so the heartbeat falls due only after a
// whole interval without any.
#pragma once

#include <ace/Time_Value.h>

#include "agent/hilos/interfaces.h"

class ACE_Message_Block;
class SalidaDirecta;

class LatidoHost {
 public:
  // `nombre` is the writer's name buffer (its traces); `salida` the direct
  // path whose sends count as traffic; `intervalo` in seconds (0: none).
  LatidoHost(const char* nombre, const SalidaDirecta& salida, int intervalo)
      : nombre_(nombre), salida_(salida), intervalo_(intervalo) {}

  int intervalo() const { return intervalo_; }

  // One dequeue from `cola` into `mb`: the dequeue's result; `vencido` is
  // set when the wait ended because the heartbeat is due.
  int decola(ColaMensajes& cola, ACE_Message_Block*& mb, bool& vencido);

 private:
  // The wait has run out: true when the heartbeat is due, false when data
  // went directly during the interval (`plazo` is then moved to the end of
  // the interval counted from that send).
  bool vencido(ACE_Time_Value& plazo) const;

  const char* nombre_;
  const SalidaDirecta& salida_;
  const int intervalo_;
};
