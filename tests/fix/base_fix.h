// The common base of the FIX end-to-end tests: a host simulator in FIX mode
// (a child process), then the real agent in a throw-away instance whose
// connection 1 is a fixed-record one pointing at it; helpers to build FIX
// messages and headers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comun/fixture_relay.h"
#include "comun/proceso.h"

namespace fix_prueba {

using relay_prueba::Bytes;
using relay_prueba::ClienteLocal;
using relay_prueba::Instancia;

const char SOH = '\x01';

// A whole FIX message: BeginString, body length, `cuerpo` (fields joined by
// SOH, ending in SOH), checksum field.
inline Bytes mensaje_fix(const std::string& cuerpo) {
  unsigned suma = 0;
  std::string m = std::string("8=FIX.4.4") + SOH + "9=" + std::to_string(cuerpo.size()) + SOH + cuerpo;
  for (unsigned char c : m) suma += c;
  char fin[16];
  std::snprintf(fin, sizeof fin, "10=%03u%c", suma % 256, SOH);
  return m + fin;
}

// A message whose body carries `etiqueta` and is padded to `total` bytes.
inline Bytes mensaje_de(const std::string& etiqueta, size_t total) {
  std::string cuerpo = "35=D" + std::string(1, SOH) + "58=" + etiqueta;
  Bytes m = mensaje_fix(cuerpo + SOH);
  if (m.size() < total) cuerpo.append(total - m.size(), 'x');
  return mensaje_fix(cuerpo + SOH);
}

// "hh:mm:ss" of the local time `segundos` from now.
inline std::string hora_dentro_de(int segundos) {
  std::time_t t = std::time(nullptr) + segundos;
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[16];
  std::strftime(b, sizeof b, "%H:%M:%S", &tm);
  return b;
}

// Seconds since local midnight.
inline int segundos_del_dia() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

// A host simulator in FIX mode and the agent in front of it.
struct Montaje {
  std::unique_ptr<prueba::Proceso> host;
  std::unique_ptr<Instancia> agente;
  int puerto_host = 0;
  int puerto_local = 0;

  // Starts hostsim with `args_host` (added to --port 0 --fix) and the agent
  // with `ajustes`; waits until the agent listens for local clients.
  ::testing::AssertionResult arranca(std::map<std::string, std::string> ajustes,
                                     std::vector<std::string> args_host = {}) {
    std::vector<std::string> a = {HOSTSIM_BIN, "--port", "0", "--fix"};
    a.insert(a.end(), args_host.begin(), args_host.end());
    host.reset(new prueba::Proceso(a));
    const std::string l = host->espera_linea("LISTENING", 5000);
    if (l.empty()) return ::testing::AssertionFailure() << "hostsim did not start: " << host->todo();
    puerto_host = std::atoi(l.c_str() + 10);
    puerto_local = relay_prueba::puerto_libre();
    ajustes["TYPESOURCE_1"] = "1";
    ajustes["ROLINTERNO_1"] = "G";
    ajustes["PORTTARGET_1"] = std::to_string(puerto_host);
    ajustes["PORTSOURCE_1"] = std::to_string(puerto_local);
    if (!ajustes.count("DEBUG")) ajustes["DEBUG"] = "100";
    agente.reset(new Instancia(ajustes));
    if (!agente->arranca()) return ::testing::AssertionFailure() << "the agent did not start";
    // The listener's line is a level-15 trace; quieter logs rely on the
    // client's connect retries instead.
    if (std::atoi(ajustes["DEBUG"].c_str()) >= 15 && !agente->espera_log("::open H=", 15000))
      return ::testing::AssertionFailure() << agente->log();
    return ::testing::AssertionSuccess();
  }

  // Connections the host has accepted so far.
  int conexiones_host() {
    const std::string t = "\n" + host->todo();
    int n = 0;
    for (size_t p = t.find("\nCONEXION "); p != std::string::npos; p = t.find("\nCONEXION ", p + 1)) ++n;
    return n;
  }

  // A script file for hostsim (played on every host connection at once).
  std::string guion(const std::string& texto) {
    char plantilla[] = "/tmp/fix-guion-XXXXXX";
    const int fd = mkstemp(plantilla);
    if (fd >= 0) ::close(fd);
    std::ofstream(plantilla) << texto;
    guiones_.push_back(plantilla);
    return plantilla;
  }

  void imprime_log_si_fallo() {
    if (agente && ::testing::Test::HasFailure()) {
      std::string l = agente->log();
      if (l.size() > 20000) l = l.substr(l.size() - 20000);
      std::fprintf(stderr, "---- tail of the agent's log (%s)\n%s\n", agente->raiz().c_str(), l.c_str());
    }
  }

  ~Montaje() {
    if (agente) {
      agente->detiene();
      // A sanitizer build of the agent reports on its standard error.
      std::ifstream f(agente->raiz() + "/stderr.txt");
      const std::string err((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      if (err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos)
        ADD_FAILURE() << "the agent's standard error:\n" << err.substr(0, 20000);
    }
    for (const auto& g : guiones_) std::remove(g.c_str());
  }

 private:
  std::vector<std::string> guiones_;
};

// Hexadecimal digits of `b` (for hostsim's "hex" script step).
inline std::string hexa(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

}  // namespace fix_prueba
