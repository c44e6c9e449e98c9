// PresentacionHost - the presentation message 0007 a record session writer
// sends in place of its session's first data block (the local reader's
// first message, whose bytes 5-8 are the market-agent code in EBCDIC): the
// market-agent code, the local time, the agent's version and the agent
// identifier read from KOR.id when the writer starts.
#pragma once

#include <cstddef>
#include <string>

class ACE_Message_Block;
class HiloHost;

class PresentacionHost {
 public:
  // Size of the buffer arma() writes into.
  static constexpr size_t CAPACIDAD = 500;

  // Reads the agent identifier (KOR.id of the writer's settings).
  void lee_id(HiloHost& hilo);
  // Builds the presentation for the session whose first data block is
  // `primero` into `buffer` (EBCDIC): its length, or 0 when the block is too
  // short to carry the market-agent code. `nombre` is the writer's name (its
  // traces).
  size_t arma(const ACE_Message_Block& primero, const std::string& version, const char* nombre,
              char (&buffer)[CAPACIDAD]) const;

 private:
  char agente_id_[11] = "0000000000";
};
