// Text, date and code-page helpers shared by every module of the agent.
// All of them may be called from any thread; none allocates except those that
// return a string object.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

// EBCDIC byte -> ASCII byte, and its exact inverse (built from the first).
extern const unsigned char tabla_ebcdic_a_ascii[256];
extern const unsigned char (&tabla_ascii_a_ebcdic)[256];

// Local date and time broken down, with milliseconds.
struct FechaHora {
  int anio = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0, milisegundo = 0,
      microsegundo = 0, dia_semana = 0;
  int fecha() const { return anio * 10000 + mes * 100 + dia; }  // yyyymmdd
};

// Current local time (thread-safe conversion).
FechaHora ahora_local();
// The local time of `segundos` since the epoch, with `microsegundo` (and the
// milliseconds it makes).
FechaHora fecha_hora_local(time_t segundos, int microsegundo);

// "dd/mm/yyyy-hh:mm:ss" of the current local time (19 characters).
std::string fecha_hora_texto();
// The same text for a given instant; `destino` holds at least 20 bytes.
void fecha_hora_texto(const FechaHora& t, char* destino, size_t size);

// "ERRNO=%d [%s]" for the pending C library error (errno); the message text is
// cut at 127 characters.
std::string errno_texto();
std::string errno_texto(int numero);

// The value of an environment variable, or `defecto` when it is not set; cut to
// 127 characters.
std::string entorno(const char* nombre, const char* defecto);

// The part after the last slash or backslash; the whole path without either.
std::string nombre_base(const std::string& ruta);

// True when both are null, or both are non-null and equal byte for byte.
bool iguales(const char* a, const char* b);

// Reads one line (at most size-1 bytes, line break included) into `buffer`;
// returns its length, or -1 at end of file or on error.
int lee_linea(char* buffer, int size, FILE* archivo);

// Seconds since today's local midnight.
int segundos_del_dia();

// Converts `longitud` bytes through the tables; origen and destino may be the
// same buffer. Returns the length converted (0 when longitud <= 0).
int ebcdic_a_ascii(const void* origen, void* destino, int longitud);
int ascii_a_ebcdic(const void* origen, void* destino, int longitud);

// Decimal value of a numeric record field of `longitud` bytes: read as ASCII
// when its first byte is an ASCII digit, converted from EBCDIC first otherwise;
// then read as atoi reads it.
int campo_a_entero(const void* bytes, int longitud);

// Each byte as two upper-case hex digits; writes 2*longitud characters and a NUL.
void a_hexa(const void* bytes, int longitud, char* destino);

// Pieces of `texto` between occurrences of `delimitador`; empty pieces remain
// and the piece after the last delimiter is always added.
std::vector<std::string> divide(const std::string& texto, const std::string& delimitador);

// Converts the date `texto` written in `formato_origen` ("DDMMAA", "AAAAMMDD",
// "MMAA", "AAMM", "AAAAMM", "AAAA/MM/DD", "DD/MM/AAAA") into an integer in
// `formato_destino` ("DDMMAA", "AAAAMMDD", "AAMM", "MMAA", "AAAAMM", "MMDD").
// Unknown formats give 0 for their parts (target: 0 as the result).
int convierte_fecha(const char* formato_destino, const char* formato_origen, const char* texto);
