// ArchivoIni - a small INI reader/writer that changes only what it is asked
// to change. The file is kept as its list of lines: reading looks sections
// and keys up in place (names compared without regard to case, as the
// system's INI access does), writing an existing key replaces only the value
// part of its line, a new key goes after the last key of its section and a new
// section at the end. Comments, blank lines, other sections and keys, the
// line ends (CR LF or LF) and a UTF-8 byte-order mark are written back as
// they were read, so a diff of the file shows only the values changed and the
// keys added.
//
// Text that is not valid UTF-8 (a file saved in a single-byte code page) is
// read byte for byte as Latin-1 and written back the same way, so no byte of
// it changes (unless an edit leaves text that Latin-1 bytes would not give
// back: then the file is written as UTF-8, the same text). A file that is not text at all (a NUL byte: binary data, or
// UTF-16) is refused: carga() fails and guarda() leaves the file untouched.
#pragma once

#include <QString>
#include <QStringList>

class ArchivoIni {
 public:
  // An empty document bound to `ruta`; call carga() to read the file.
  explicit ArchivoIni(const QString& ruta);

  // Reads the file. False (and an empty document) when it is missing, cannot
  // be read or is not text.
  bool carga();
  // Replaces the document by `texto` (as if it were the file's content).
  void pon_texto(const QString& texto);
  // Writes the document back (atomically: a new file renamed over the old).
  // False, with the file untouched, after a carga() that refused the file.
  bool guarda();

  const QString& ruta() const { return ruta_; }
  bool tiene_seccion(const QString& seccion) const;
  bool tiene_clave(const QString& seccion, const QString& clave) const;
  // The value of the key, trimmed; `defecto` when the section or key is missing.
  QString lee(const QString& seccion, const QString& clave,
              const QString& defecto = QString()) const;
  // Sets the key, creating the key and the section when missing.
  void escribe(const QString& seccion, const QString& clave, const QString& valor);

  // The whole document as it would be written.
  QString texto() const;
  // Line end used for the lines (the file's own; LF for a new document).
  const QString& fin_linea() const { return fin_linea_; }

 private:
  // Index of the header line of the section, or -1.
  int linea_seccion(const QString& seccion) const;
  // Index of the key's line within the section starting at `cabecera`, or -1.
  int linea_clave(int cabecera, const QString& clave) const;
  // Index one past the last line that belongs to the section's keys.
  int fin_claves(int cabecera) const;

  QString ruta_;
  QStringList lineas_;
  QString fin_linea_;
  bool termina_en_fin_ = true;  // the last line carries its line end
  bool bom_ = false;
  bool latin1_ = false;     // read (and written) as Latin-1
  bool rechazado_ = false;  // carga() refused the file
};
