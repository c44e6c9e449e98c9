// LoteHost - the batching of the session writer: the data block just taken
// from the queue and the data blocks already waiting behind it leave for the
// host in one write (in order, each unchanged, up to MAX bytes); nothing
// waits for more to arrive.
#pragma once

#include <cstddef>
#include <vector>

#include "agent/hilos/interfaces.h"

class ACE_Message_Block;
namespace QOR {
class Com_TCP;
}

class LoteHost {
 public:
  // Most bytes gathered into one send when several data blocks are waiting.
  static constexpr size_t MAX = 65536;

  // Puts `primero` and the data blocks waiting at the head of `cola` into
  // `com` as the parts of one message. Returns the bytes gathered.
  size_t junta(ACE_Message_Block* primero, ColaMensajes& cola, QOR::Com_TCP& com);
  // The blocks of the batch, in order.
  const std::vector<ACE_Message_Block*>& bloques() const { return bloques_; }
  // Hands every block of the batch to `libera` and empties the batch.
  template <class Libera>
  void suelta(Libera libera) {
    for (ACE_Message_Block* b : bloques_) libera(b);
    bloques_.clear();
  }

 private:
  std::vector<ACE_Message_Block*> bloques_;
};
