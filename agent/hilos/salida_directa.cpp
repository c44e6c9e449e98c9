#include "agent/hilos/salida_directa.h"

#include <ace/Condition_Thread_Mutex.h>
#include <ace/Guard_T.h>
#include <limits.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "agent/hilos/cola.h"

void SalidaDirecta::habilita(ACE_HANDLE h, ColaMensajes* cola) {
  {
    std::lock_guard<std::mutex> g(mtx_);
    cerrada_ = false;
    handle_ = h;
    cola_ = cola;
    habilitada_ = true;
  }
  habilitada_cv_.notify_all();
}

bool SalidaDirecta::espera_habilitada(int ms) {
  std::unique_lock<std::mutex> g(mtx_);
  return habilitada_cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return habilitada_; });
}

void SalidaDirecta::cierra() {
  std::lock_guard<std::mutex> g(mtx_);
  cerrada_ = true;
  habilitada_ = false;
  handle_ = ACE_INVALID_HANDLE;
}

bool SalidaDirecta::cerrada() {
  std::lock_guard<std::mutex> g(mtx_);
  return cerrada_;
}

void SalidaDirecta::marca(ACE_Message_Block* mb) {
  if (!mb) return;
  mb->set_self_flags(CONTADO);
  pendientes_.fetch_add(1, std::memory_order_relaxed);
}

void SalidaDirecta::termina(ACE_Message_Block* mb) {
  if (!mb || !(mb->self_flags() & CONTADO)) return;
  mb->clr_self_flags(CONTADO);
  // Release: the writer's send happens before a producer sees the count.
  if (pendientes_.fetch_sub(1, std::memory_order_release) == 1) vacia_.avisa();
}

long long SalidaDirecta::ahora_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

size_t SalidaDirecta::envia(const void* p, size_t n) {
  iovec v{const_cast<void*>(p), n};
  size_t enviados = 0;
  envia(&v, 1, enviados);
  return enviados;
}

SalidaDirecta::Resultado SalidaDirecta::envia(const iovec* piezas, int cuantas, size_t& enviados) {
  enviados = 0;
  // The producer never waits for the writer: a lock held by the writer (its
  // own send, or the close) sends the data through the queue.
  std::unique_lock<std::mutex> g(mtx_, std::try_to_lock);
  if (!g.owns_lock()) return RECHAZADO;
  if (!habilitada_ || cerrada_ || pendientes_.load(std::memory_order_acquire) != 0) return RECHAZADO;
  if (cola_) {
    // The queue's state is written under the queue's own lock.
    ACE_GUARD_RETURN(ACE_SYNCH_MUTEX, gc, cola_->lock(), RECHAZADO);
    if (cola_->deactivated()) return RECHAZADO;
  }
  msghdr m{};
  m.msg_iov = const_cast<iovec*>(piezas);
  m.msg_iovlen = static_cast<size_t>(std::min(cuantas, static_cast<int>(IOV_MAX)));
  ssize_t w;
  do {
    w = ::sendmsg(handle_, &m, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (w < 0 && errno == EINTR);
  if (w >= 0) {
    enviados = static_cast<size_t>(w);
    if (w > 0) ultimo_envio_ms_.store(ahora_ms(), std::memory_order_relaxed);
    return ENVIADO;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK) return ENVIADO;
  return FALLO;
}

size_t EntregaDirecta::directo(const void* p, size_t n) {
  const size_t ido = salida_ ? salida_->envia(p, n) : 0;
  if (enviados_) enviados_->fetch_add(ido, std::memory_order_relaxed);
  return ido;
}

EntregaDirecta::Resultado EntregaDirecta::encola(Bloque& b, int plazo_s) {
  // Counted before it is queued: from here until the writer is done with it
  // nothing goes to the peer directly.
  if (salida_) salida_->marca(b.get());
  const int rc = plazo_s == SIN_PLAZO ? encola_o_espera(cola_, b) : encola_con_plazo(cola_, b, plazo_s);
  return rc == 0 ? HECHO : RECHAZADO;
}
