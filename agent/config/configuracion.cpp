// Configuracion - INI settings held in ACE's heap configuration.
//
// The file is read by lector_ini() below rather than by ACE's importer so that
// a file that is not an INI text (binary data, a stray line, a huge file) is a
// clean failure of load() with nothing half-imported.
#include "agent/config/configuracion.h"

#include <ace/Guard_T.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "libqor/log/qor_log.h"

namespace {

// Settings files are small; anything larger is not one.
constexpr std::streamoff kTamanoMaximo = 16 * 1024 * 1024;

std::string recorta(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n\f\v");
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(a, b - a + 1);
}

// Reads the INI text of `ruta` into `heap`. Form: "[section]" opens a section,
// "name=value" adds a key to the current one (blanks around both trimmed, a
// value in double quotes loses them), blank lines and lines starting with ';'
// or '#' are skipped. 0 on success; -1 when the file cannot be read; -2 when
// it holds NUL bytes or is too large; -3 on a line of no known form.
int lector_ini(ACE_Configuration_Heap& heap, const std::string& ruta) {
  std::ifstream in(ruta, std::ios::binary);
  if (!in) return -1;
  in.seekg(0, std::ios::end);
  std::streamoff tam = in.tellg();
  if (tam < 0) return -1;
  if (tam > kTamanoMaximo) return -2;
  in.seekg(0, std::ios::beg);
  std::string texto(static_cast<size_t>(tam), '\0');
  if (tam > 0 && !in.read(&texto[0], tam)) return -1;
  if (texto.find('\0') != std::string::npos) return -2;

  // The whole text is checked before anything reaches the heap.
  struct Valor {
    std::string seccion, clave, valor;
  };
  std::vector<std::string> secciones;
  std::vector<Valor> valores;
  std::string actual;  // empty: keys before any section go to the root
  std::istringstream lineas(texto);
  std::string linea;
  while (std::getline(lineas, linea)) {
    std::string l = recorta(linea);
    if (l.empty() || l[0] == ';' || l[0] == '#') continue;
    if (l[0] == '[') {
      size_t fin = l.find(']');
      if (fin == std::string::npos) return -3;
      actual = recorta(l.substr(1, fin - 1));
      if (actual.empty()) return -3;
      secciones.push_back(actual);
      continue;
    }
    size_t igual = l.find('=');
    if (igual == std::string::npos) return -3;
    std::string clave = recorta(l.substr(0, igual));
    std::string valor = recorta(l.substr(igual + 1));
    if (clave.empty()) return -3;
    if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"')
      valor = valor.substr(1, valor.size() - 2);
    valores.push_back({actual, clave, valor});
  }

  for (const std::string& n : secciones) {
    ACE_Configuration_Section_Key k;
    if (heap.open_section(heap.root_section(), n.c_str(), 1, k) != 0) return -3;
  }
  for (const Valor& v : valores) {
    ACE_Configuration_Section_Key k = heap.root_section();
    if (!v.seccion.empty() && heap.open_section(heap.root_section(), v.seccion.c_str(), 0, k) != 0)
      return -3;
    if (heap.set_string_value(k, v.clave.c_str(), v.valor.c_str()) != 0) return -3;
  }
  return 0;
}

}  // namespace

Configuracion::Configuracion() = default;
Configuracion::~Configuracion() = default;

int Configuracion::open() {
  if (log_) log_->log(25, "Configuracion::open\n");
  if (abierto_) return 0;
  int r = heap_.open(16);
  if (r != 0 && log_) log_->log(0, "Configuracion::open ERROR EN OPEN\n");
  abierto_ = true;
  return r;
}

int Configuracion::abre_heap() {
  if (abierto_) return 0;
  int r = heap_.open(16);
  abierto_ = true;
  if (r != 0 && log_) log_->log(0, "Configuracion::load ERROR EN OPEN\n");
  return r;
}

int Configuracion::load(const char* file, const char* folder) {
  if (log_) {
    log_->log(25, "Configuracion::load \n");
    log_->log(25, "Configuracion::load %s/%s ...\n", folder, file);
  }
  if (int r = abre_heap()) return r;
  std::string ruta = std::string(folder ? folder : "") + "/" + (file ? file : "");
  if (log_) log_->log(25, "Configuracion::load importando archivo ...\n");
  int r = lector_ini(heap_, ruta);
  if (r != 0) {
    if (log_) log_->log(0, "Configuracion::load ERROR EN importando archivo\n");
    return r;
  }
  if (log_) log_->log(25, "Configuracion::load importacion OK\n");
  return 0;
}

int Configuracion::crea_seccion(const char* name) {
  if (int r = abre_heap()) return r;
  ACE_Configuration_Section_Key k;
  return heap_.open_section(heap_.root_section(), name, 1, k) == 0 ? 0 : -1;
}

int Configuracion::set(const char* section, const char* key, const char* value) {
  if (log_)
    log_->log(25, "Configuracion::set section=%s key=%s value=%s\n", section, key,
              value ? value : "");
  ACE_Guard<ACE_Thread_Mutex> g(lock_);
  ACE_Configuration_Section_Key k;
  if (!abierto_ || heap_.open_section(heap_.root_section(), section, 0, k) != 0) {
    if (log_) log_->log(0, "Configuracion::set section=%s ERROR OPEN SECTION\n", section);
    return -1;
  }
  if (heap_.set_string_value(k, key, value ? value : "") != 0) {
    if (log_) log_->log(0, "Configuracion::set Key=%s ERROR\n", key);
    return -1;
  }
  return 0;
}

std::string Configuracion::get(const char* section, const char* key, bool empty_default) {
  if (log_) log_->log(25, "Configuracion::get section=[%s] key=[%s]\n", section, key);
  std::string r = empty_default ? "" : "0";
  {
    ACE_Guard<ACE_Thread_Mutex> g(lock_);
    ACE_Configuration_Section_Key k;
    if (!abierto_ || heap_.open_section(heap_.root_section(), section, 0, k) != 0) {
      if (log_) log_->log(0, "Configuracion::get section=[%s] ERROR OPEN SECTION\n", section);
    } else {
      ACE_TString v;
      if (heap_.get_string_value(k, key, v) == 0) {
        if (log_) log_->log(10, "Configuracion::get [%s]\n", v.c_str());
        r = v.c_str();
      } else if (log_) {
        log_->log(0, "Configuracion::get ERROR BUSCANDO => section=%s key=%s \n", section, key);
      }
    }
  }
  if (log_) log_->log(10, "Configuracion::get Result=[%s]\n", r.c_str());
  return r;
}

int Configuracion::get_int(const char* section, const char* key) {
  if (log_) log_->log(25, "Configuracion::get_int section=%s key=%s\n", section, key);
  ACE_Guard<ACE_Thread_Mutex> g(lock_);
  ACE_Configuration_Section_Key k;
  if (!abierto_ || heap_.open_section(heap_.root_section(), section, 0, k) != 0) {
    if (log_) log_->log(0, "Configuracion::get section=%s ERROR OPEN SECTION\n", section);
    return 0;
  }
  ACE_TString v;
  if (heap_.get_string_value(k, key, v) != 0) {
    if (log_) log_->log(0, "Configuracion::get section=%s key=%s ERROR GET\n", section, key);
    return 0;
  }
  return atoi(v.c_str());
}

std::vector<std::string> Configuracion::get_names(const char* section) {
  std::vector<std::string> out;
  if (log_) log_->log(0, "Configuracion::get_names=>seccion=[%s]", section);
  ACE_Configuration_Section_Key k;
  if (!abierto_ || heap_.open_section(heap_.root_section(), section, 0, k) != 0) {
    if (log_) log_->log(0, "Configuracion::get_names=>ERROR");
    return out;
  }
  ACE_TString name;
  ACE_Configuration::VALUETYPE t;
  for (int i = 0; heap_.enumerate_values(k, i, name, t) == 0; ++i) {
    out.emplace_back(name.c_str());
    if (log_)
      log_->log(10, "Configuracion::get_names=>clave=[%s] type=%d\n", name.c_str(),
                static_cast<int>(t));
  }
  if (log_) log_->log(10, "Configuracion::get_names=>elementos=%d\n", static_cast<int>(out.size()));
  return out;
}

void Configuracion::set_log(QOR::qorLog* log) {
  if (log_ && !log) log_->log(99, "LOGGING OFF...");
  if (!log_ && log) log->log(99, "LOGGING ON...");
  log_ = log;
}
