// Small helpers for the connection handlers' log lines: a dump of a chain of
// message blocks, the peer's address text and port.
#pragma once

#include <string>

class ACE_Message_Block;
class ACE_SOCK_Stream;

// Logs "\t<etiqueta>::Message_Block=>Long=%d Type=%d " (or without the label)
// at `nivel`, then dumps every block of the chain that holds unread data.
void dump_bloques(const ACE_Message_Block* cadena, const char* etiqueta, int nivel);

// "Connection from <numeric address>:<port>", or "Connection from " when the
// peer cannot be determined.
std::string texto_conexion(const ACE_SOCK_Stream& stream);

// The peer's TCP port, 0 when it cannot be determined.
int puerto_remoto(const ACE_SOCK_Stream& stream);
