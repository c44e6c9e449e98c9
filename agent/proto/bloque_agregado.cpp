/*
 * Gathers records in a fixed buffer and encodes them through an ArmadorBloques, retrying when
 * compression fails.
 */
#include "agent/proto/bloque_agregado.h"

#include <chrono>
#include <cstring>
#include <thread>

BloqueAgregado::BloqueAgregado(size_t capacidad) : datos_(capacidad) {}

bool BloqueAgregado::agrega(const unsigned char* p, size_t n) {
  if (!cabe(n)) return false;
  if (n > 0) std::memcpy(datos_.data() + largo_, p, n);
  largo_ += n;
  return true;
}

int BloqueAgregado::arma(ArmadorBloques& armador, bool cifrar, unsigned char tipo_plano,
                         unsigned char tipo_cifrado, int intentos, int pausa_ms, const std::atomic<bool>& parar,
                         const std::function<void()>& al_fallar) {
  int rc = ArmadorBloques::ERROR_COMPRESION;
  for (int intento = 1;; ++intento) {
    rc = armador.arma(datos_.data(), largo_, cifrar, tipo_plano, tipo_cifrado);
    // Success and cipher failures return at once; only a failed compression is retried.
    if (rc != ArmadorBloques::ERROR_COMPRESION) return rc;
    if (al_fallar) al_fallar();
    // Tested after the attempt, so at least one is made. With 3 attempts there are at most two
    // pauses.
    if (intento >= intentos || parar.load()) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(pausa_ms));
  }
}
