/*
 * Builds the session's opening message in ASCII, patches in its length, and converts it to EBCDIC
 * in place as the last step, after the readable dump.
 */
#include "agent/host/presentacion_host.h"

#include <ace/Message_Block.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "agent/config/bitacora.h"
#include "agent/host/hilo_host.h"
#include "libqor/util/utilidades.h"

void PresentacionHost::lee_id(HiloHost& hilo) { hilo.lee_kor_id(agente_id_); }

size_t PresentacionHost::arma(const ACE_Message_Block& primero, const std::string& version, const char* nombre,
                              char (&buffer)[CAPACIDAD]) const {
  // The code takes four bytes from offset 5, so nine are needed.
  if (primero.length() < 9) return 0;
  const unsigned char* codigo = reinterpret_cast<const unsigned char*>(primero.rd_ptr()) + 5;
  QOR::qorLog* lg = bitacora();
  char fecha[16] = {};
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(fecha, sizeof fecha, "%y%m%d%H%M%S", &local);
  char mercado[5] = {};
  ebcdic_a_ascii(codigo, mercado, 4);
  lg->log(50, "presentarse: mercado-agente %4s, fecha %s\n", mercado, fecha);

  int len = std::snprintf(buffer, CAPACIDAD - 1, "0000%4s00%12s000000007SST;%s;%s;", mercado, fecha, version.c_str(),
                          agente_id_);
  if (len < 0) len = 0;
  // Leaves room for the closing dot within the buffer.
  if (len > static_cast<int>(CAPACIDAD) - 2) len = static_cast<int>(CAPACIDAD) - 2;
  char digitos[8];
  // The length excludes the closing dot: a three-character version and a ten-character identifier
  // give "0050", and 51 bytes are returned.
  std::snprintf(digitos, sizeof digitos, "%4.4d", len);
  std::memcpy(buffer, digitos, 4);
  buffer[len] = '.';
  if (lg->nivel >= 400) lg->dump(400, 0, buffer, static_cast<size_t>(len) + 1);
  ascii_a_ebcdic(buffer, buffer, len + 1);
  lg->log(50, "%s::svc()=>>set buffer presentacion ...\n", nombre);
  return static_cast<size_t>(len) + 1;
}
