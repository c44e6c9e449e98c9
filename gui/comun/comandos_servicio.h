// ComandosServicio - what the windows' workflows ask of the service layer:
// the listing of the installed agent services, an agent's registration of
// itself as a service, and the commands on one service. The workflows take
// it as an interface, as they take Dialogos, and hold no process of their
// own; ComandosZevsc (comandos_zevsc.h) runs the real ones.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// How a program that was run ended.
struct SalidaPrograma {
  bool iniciado = false;  // it started
  bool normal = false;    // it ended by itself, in time, without crashing
  int estado = -1;        // its exit status (meaningful when `normal`)
  QByteArray texto;       // what it wrote, standard output and error merged
};

class ComandosServicio {
 public:
  virtual ~ComandosServicio() = default;

  // Makes the listing of the installed agent services, a CSV file at
  // ruta_listado() (titles Nombre;Alias;Path;Version;Proceso), waiting at
  // most `espera_ms`. False when it could not be made; an earlier result is
  // never left to be read as new.
  virtual bool lista(int espera_ms) = 0;
  virtual QString ruta_listado() const = 0;
  // Removes what the listing leaves behind: its script, and its result too
  // when `tambien_resultado`.
  virtual void borra_listado(bool tambien_resultado) = 0;

  // Runs the agent `programa` with `argumentos` (its registration command
  // line; no shell) and waits for it.
  virtual SalidaPrograma registra(const QString& programa, const QStringList& argumentos) = 0;

  // Commands on the service `nombre`; true when done.
  // The restart policy: restart after 1 s, three times, counts reset daily.
  virtual bool politica_reinicio(const QString& nombre) = 0;
  virtual bool detener(const QString& nombre) = 0;
  virtual bool iniciar(const QString& nombre) = 0;
  virtual bool borrar(const QString& nombre) = 0;
  virtual bool nombre_visible(const QString& nombre, const QString& alias) = 0;
  virtual bool descripcion(const QString& nombre, const QString& alias) = 0;
};
