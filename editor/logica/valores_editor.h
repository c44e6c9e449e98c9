// The values the editor holds while its window is open, and how they are
// read from and written to the agent's configuration file ZEVKOR.cfg
// (section [ZEVKOR]; every other key and section is left as it is).
#pragma once

#include <QDateTime>
#include <QString>

struct ValoresEditor {
  QString ip1, ip2;                      // central addresses
  QString puerto1, puerto2, puerto3;     // central ports: direct or main, recovery, refresh
  QString ip_local = QStringLiteral("127.0.0.1");
  QString local1, local2, local3;        // local ports
  QString debug = QStringLiteral("200");
  QString test = QStringLiteral("1");    // inactivity test
  QString rol = QStringLiteral("MCAS");
  QString version;                       // the editor's own ProductVersion (CFGVER)
};

class ConfigZevkor {
 public:
  enum class Resultado { Cargado, SinSeccion, Ilegible };

  // Reads the keys into `v`, each with v's current value as its default:
  // IP_ZEV_n falls back to IP_AS_n, then IPTARGET_n; DEBUG is taken only
  // when it is a number greater than 200 (else 200).
  static Resultado cargar(const QString& archivo, ValoresEditor& v);

  // Copies the file to nombre_respaldo() and then writes CFGVER, DEBUG,
  // TEST, ROL, IP_ZEV_1..3, PORTTARGET_1..3, IPSOURCE_1, PORTSOURCE_1..3.
  // ROL: "MCDIR" when `directo`; otherwise a stored "MCDIR" becomes "MCAS"
  // (the operator turned direct connection off) and any other role stays.
  // False (and `error` set) when the copy or the write fails; the file is
  // then unchanged.
  static bool guardar(const QString& archivo, const ValoresEditor& v, bool directo,
                      const QDateTime& momento, QString* respaldo, QString* error);

  // "<archivo>_YYYYMMDD_hhnnss"
  static QString nombre_respaldo(const QString& archivo, const QDateTime& momento);
};
