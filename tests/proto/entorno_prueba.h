// Test environment of the framing tests: the process-wide log (a real file in
// a temporary instance folder, synchronous mode, every level) and the
// configuration section, plus reading back what the log received.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "agent/config/ajustes_conexion.h"
#include "agent/config/configuracion.h"
#include "agent/config/st_wrk.h"
#include "libqor/log/qor_log.h"

namespace prueba {

// The store the tests set the agent's keys in (the agent's own belongs to its
// start-up); the settings are read from it as the main task reads them.
inline Configuracion& almacen() {
  static Configuracion c;
  return c;
}

class Registro {
 public:
  static Registro& instancia() {
    static Registro r;
    return r;
  }

  // Everything written to the log since the last marca().
  std::string nuevo() const {
    std::ifstream f(ruta_, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string todo = ss.str();
    return todo.size() > desde_ ? todo.substr(desde_) : std::string();
  }
  void marca() {
    std::ifstream f(ruta_, std::ios::binary | std::ios::ate);
    desde_ = f ? static_cast<size_t>(f.tellg()) : 0;
  }
  const std::string& raiz() const { return raiz_; }

 private:
  Registro() {
    char plantilla[] = "/tmp/tramex-proto-XXXXXX";
    const char* d = mkdtemp(plantilla);
    raiz_ = d ? d : "/tmp";
    setenv("TRAMEX_PRUEBA_RAIZ", raiz_.c_str(), 1);
    st_wrk* w = st_wrk::instancia();
    almacen().open();
    almacen().crea_seccion("ZEVKOR");
    if (!w->log) {
      w->log = QOR::crea_log("proto", "log", "TRAMEX_PRUEBA_RAIZ", 3, 1);
      if (w->log) w->log->nivel = 400;
    }
    ruta_ = raiz_ + "/log/proto.log";
  }
  std::string raiz_;
  std::string ruta_;
  size_t desde_ = 0;
};

// Sets a key of the agent's section for the duration of a scope.
class Ajuste {
 public:
  Ajuste(const char* clave, const char* valor) : clave_(clave) {
    Registro::instancia();
    almacen().set("ZEVKOR", clave, valor);
  }
  ~Ajuste() { almacen().set("ZEVKOR", clave_, "0"); }

 private:
  const char* clave_;
};

// The connection settings as the agent builds them from the section's keys
// as they are now (connection 1).
inline AjustesConexion ajustes() {
  Registro::instancia();
  return AjustesConexion::lee(almacen(), "ZEVKOR", 1);
}
// Sets the log's level for the duration of a scope.
class NivelLog {
 public:
  explicit NivelLog(int nivel) {
    Registro::instancia();
    QOR::qorLog* lg = st_wrk::instancia()->log;
    antes_ = lg ? lg->nivel : 0;
    if (lg) lg->nivel = nivel;
  }
  ~NivelLog() {
    if (QOR::qorLog* lg = st_wrk::instancia()->log) lg->nivel = antes_;
  }
  NivelLog(const NivelLog&) = delete;
  NivelLog& operator=(const NivelLog&) = delete;

 private:
  int antes_ = 0;
};

}  // namespace prueba
