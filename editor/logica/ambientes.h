// Ambientes - the environment presets kept in Ambientes.cfg: named pairs of
// central addresses and triples of central ports that the window offers.
//
// Ambientes.cfg (UTF-8, CR LF):
//   <comment block>
//   [AMBIENTES]
//   LISTA=Prod,Test          names in the order the window offers them
//   [Prod]
//   IPS=10.0.0.1,10.0.0.2    first and second central address
//   PORTS=2001,2002,2003     direct or main, recovery, refresh or broadcast
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "editor/logica/avisos.h"

// One preset.
struct TAmbRec {
  QString nombre;
  QString ip1, ip2;
  int puerto1 = 0, puerto2 = 0, puerto3 = 0;
};

class Ambientes {
 public:
  static constexpr int kMaximo = 51;

  // Outcome of cargar(): the presets were loaded (possibly none, after a
  // warning), or a preset lacks IPS or PORTS and the program must end.
  enum class Resultado { Cargado, Fatal };

  // Loads `archivo` (creating it when missing) with every trace and warning.
  Resultado cargar(const QString& archivo, const Avisos& avisos);

  bool cargada() const { return cargada_; }
  int cuenta() const { return static_cast<int>(lista_.size()); }
  const TAmbRec& operator[](int i) const { return lista_[i]; }
  // Index of the preset named exactly `nombre`, or -1.
  int busca(const QString& nombre) const;
  // The names offered by the window, in order.
  QStringList nombres() const;

  // Creates the file or adds a preset to it. `ips` and `puertos` may be
  // empty (then not written). False when the file cannot be written.
  static bool crea_o_extiende(const QString& archivo, const QString& nombre, const QString& ips,
                              const QString& puertos, const Avisos& avisos);

  // The comment block a new file starts with, one line each.
  static QStringList cabecera();
  // LISTA split at commas, pieces trimmed; a trailing comma adds nothing, an
  // empty piece between commas is a name; a list of empty names is none.
  static QStringList separa_lista(const QString& lista);
  // "%d,%d,%d": the integers read in order up to the first that is not one.
  static void lee_puertos(const QString& texto, int& p1, int& p2, int& p3);

 private:
  bool cargada_ = false;
  QVector<TAmbRec> lista_;
};
