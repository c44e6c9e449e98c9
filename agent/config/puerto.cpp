/*
 * Reads a port number from text in a single left-to-right pass that must consume the whole string.
 */
#include "agent/config/puerto.h"

int puerto_de_texto(const std::string& texto) {
  size_t i = 0;
  const size_t n = texto.size();
  while (i < n && (texto[i] == ' ' || texto[i] == '\t')) ++i;
  long valor = 0;
  size_t cifras = 0;
  for (; i < n && texto[i] >= '0' && texto[i] <= '9'; ++i, ++cifras) {
    valor = valor * 10 + (texto[i] - '0');
    // Checked after each digit, so valor never exceeds 655359 and cannot overflow, however long
    // the text.
    if (valor > 65535) return -1;
  }
  while (i < n && (texto[i] == ' ' || texto[i] == '\t')) ++i;
  if (cifras == 0 || i != n || valor == 0) return -1;
  return static_cast<int>(valor);
}
