// ListadoServicios - the listing of the installed agent services, as
// ComandosZevsc makes it: writes `script.sh` beside the program file, a
// POSIX shell script that runs `zevsc list "%KOR%"` into `output.csv` in the
// same folder, runs it with /bin/sh and waits for it. The caller loads
// `output.csv` (TablaCsv) and decides which of the two files to remove.
#pragma once

#include <QString>
#include <functional>

class ListadoServicios {
 public:
  using Trazador = std::function<void(const QString&)>;

  // `carpeta`: the folder of the running program file; `zevsc`: the tool
  // (ubica_zevsc()); `traza` receives the progress lines.
  ListadoServicios(QString carpeta, QString zevsc, Trazador traza);

  QString ruta_script() const;
  QString ruta_csv() const;

  // The script's text for the given tool and CSV paths.
  static QString texto_script(const QString& zevsc, const QString& csv);

  // Removes an earlier output.csv, writes and runs the script, waits for it
  // at most espera_ms. False when the script cannot be written, the shell
  // cannot be started, does not end in time or ends with a non-zero status
  // (the tool missing or failing): the listing could not be made.
  bool ejecuta(int espera_ms = 60000);

  void borra_script() const;
  void borra_csv() const;

  static const char* const kPatron;  // "%KOR%"

 private:
  QString carpeta_;
  QString zevsc_;
  Trazador traza_;
};
