// Loading the process-wide session key into a task's own cipher.
//
// The host reader that handles the host's reply derives the key and publishes
// it whole (st_wrk::publica_clave_sesion); the tasks that encipher or
// decipher blocks wait here until it is there and then give it to the code
// '3' of their own cipher front. The key bytes are never logged.
#pragma once

#include <atomic>

class Cifra;

// Waits until the session key is published, polling every 10 ms and logging
// "comparacion %d" once a second at `nivel_comparacion`; stops waiting when
// `salir` is set or a stop is requested. Then attaches the agent's log to
// `cifra` and loads the 32 key bytes into its cipher '3', logging
// "<nombre>::svc() clave de encripcion.\n" (400). True when the key is loaded.
bool carga_clave_sesion(Cifra& cifra, const std::atomic<bool>& salir, const char* nombre,
                        int nivel_comparacion);
