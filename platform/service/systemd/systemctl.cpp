/*
 * Runs the systemctl program through ejecuta_programa and puts what it reports into the service
 * layer's terms. Commands go through ejecuta, which turns a failure into an error number and text;
 * queries go through muestra, which parses the printed properties into one map per requested unit,
 * in request order. The static helpers only read such a map, so their answers are as old as the
 * query that filled it.
 */
#include "platform/service/systemd/systemctl.h"

#include <errno.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/service/ejecucion.h"
#include "platform/service/error_servicio.h"

namespace ZEV {

namespace {

// Id must stay in the list: muestra matches printed blocks to units by it. A property dropped here
// raises no error, it just reads as an empty string in the helpers.
const char* kPropiedades =
    "Id,LoadState,ActiveState,SubState,MainPID,ExecMainStatus,UnitFileState,Description,RefuseManualStart,"
    "LoadError";

int error_sc(int numero) { return fija_error(numero, texto_error_sc(numero)); }

}  // namespace

std::string Systemctl::unidad(const std::string& nombre) { return nombre + ".service"; }

bool Systemctl::cargada(const Propiedades& p) {
  auto it = p.find("LoadState");
  return it != p.end() && it->second != "not-found";
}

std::string Systemctl::propiedad(const Propiedades& p, const char* k) {
  auto it = p.find(k);
  return it == p.end() ? std::string() : it->second;
}

// A unit waiting for its automatic restart is "activating", so it counts here, although estado_de
// reports it as SERVICIO_DETENIDO.
bool Systemctl::en_marcha(const Propiedades& p) {
  const std::string a = propiedad(p, "ActiveState");
  return a == "active" || a == "reloading" || a == "activating" || a == "deactivating";
}

EstadoActual Systemctl::estado_de(const Propiedades& p) {
  EstadoActual e;
  const std::string a = propiedad(p, "ActiveState");
  const std::string s = propiedad(p, "SubState");
  if (a == "active" || a == "reloading") e.estado = SERVICIO_EJECUTANDO;
  else if (a == "activating" && s != "auto-restart") e.estado = SERVICIO_INICIANDO;
  else if (a == "deactivating") e.estado = SERVICIO_DETENIENDO;
  else e.estado = SERVICIO_DETENIDO;  // inactive, failed, waiting to restart
  // A missing property gives an empty string, which atoi turns into 0.
  e.pid = std::atoi(propiedad(p, "MainPID").c_str());
  if (e.estado == SERVICIO_DETENIDO) e.pid = 0;
  e.codigo_salida = std::atoi(propiedad(p, "ExecMainStatus").c_str()) & 0xff;
  return e;
}

int Systemctl::tipo_inicio_de(const Propiedades& p) {
  // Tested first because UnidadSystemd::texto marks a disabled registration with this property;
  // UnitFileState alone would make it look like demand start.
  if (propiedad(p, "RefuseManualStart") == "yes") return INICIO_DESHABILITADO;
  const std::string f = propiedad(p, "UnitFileState");
  return f == "enabled" || f == "enabled-runtime" ? INICIO_AUTOMATICO : INICIO_DEMANDA;
}

int Systemctl::ejecuta(const std::vector<std::string>& args, int limite_ms, int error) const {
  std::vector<std::string> argv = {programa_};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string llamada = "systemctl";
  for (const std::string& a : args) llamada += " " + a;
  ResultadoEjecucion r;
  if (ejecuta_programa(argv, limite_ms, r) != 0) {
    // On a time-out there is no exit status to interpret, so the error names the call instead.
    if (r.vencido) return fija_error(ERR_SC_TIMEOUT, std::string(texto_error_sc(ERR_SC_TIMEOUT)) + " (" + llamada + ")");
    return fija_error_sistema(r.error_inicio, programa_);
  }
  if (r.estado == 0) return 0;
  // Standard output stands in when systemctl wrote nothing to its error output. Trailing newlines
  // go first, so that the replacement below leaves no blanks at the end.
  std::string motivo = r.error.empty() ? r.salida : r.error;
  while (!motivo.empty() && (motivo.back() == '\n' || motivo.back() == ' ')) motivo.pop_back();
  std::replace(motivo.begin(), motivo.end(), '\n', ' ');
  // LSB status 5: the unit is not loaded (does not exist).
  const int numero = r.estado == 5 ? ERR_SC_NO_EXISTE : error;
  return fija_error(numero, std::string(texto_error_sc(numero)) + " (" + llamada + ": exit status " +
                                std::to_string(r.estado) + (motivo.empty() ? "" : ": " + motivo) + ")");
}

int Systemctl::muestra(const std::vector<std::string>& nombres, std::vector<Propiedades>& props) const {
  // Sized before anything can fail, so props[i] always belongs to nombres[i].
  props.assign(nombres.size(), Propiedades());
  if (nombres.empty()) return 0;
  std::vector<std::string> argv = {programa_, "show", "-p", kPropiedades};
  for (const std::string& n : nombres) argv.push_back(unidad(n));
  ResultadoEjecucion r;
  if (ejecuta_programa(argv, kLimiteConsulta, r) != 0) {
    if (r.vencido) return error_sc(ERR_SC_TIMEOUT);
    return fija_error_sistema(r.error_inicio, programa_);
  }
  if (r.estado != 0)
    return fija_error(EIO, "systemctl show: exit status " + std::to_string(r.estado) + ": " + r.error);
  // One block of "Key=value" lines per unit, blocks apart by an empty line;
  // each block says its unit in Id=.
  std::map<std::string, Propiedades> por_id;
  Propiedades actual;
  // A block is stored only when an empty line follows it; the added newlines close the last one.
  // Extra empty lines do no harm, as an empty block is skipped.
  std::istringstream in(r.salida + "\n\n");
  std::string linea;
  while (std::getline(in, linea)) {
    if (linea.empty()) {
      if (!actual.empty()) por_id[propiedad(actual, "Id")] = actual;
      actual.clear();
      continue;
    }
    // Only the first '=' separates, so a value may contain others.
    size_t eq = linea.find('=');
    if (eq != std::string::npos) actual[linea.substr(0, eq)] = linea.substr(eq + 1);
  }
  for (size_t i = 0; i < nombres.size(); ++i) {
    auto it = por_id.find(unidad(nombres[i]));
    if (it != por_id.end()) props[i] = it->second;
    else props[i]["LoadState"] = "not-found";
  }
  return 0;
}

int Systemctl::muestra(const std::string& nombre, Propiedades& p) const {
  std::vector<Propiedades> v;
  // On failure p keeps its former content.
  if (muestra(std::vector<std::string>{nombre}, v) != 0) return -1;
  p = v[0];
  return 0;
}

}  // namespace ZEV
