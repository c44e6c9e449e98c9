// TituloProceso - the name `ps` and `systemctl status` show for the agent.
//
// The kernel shows a process's command line from the memory its arguments
// were passed in. The start-up keeps a copy of the arguments, then blanks
// that whole memory and writes the program's bare name at its start, so the
// process is listed as that name alone (no folder, no leftover tail, no
// arguments); the thread name (`comm`) is set to the same name.
#pragma once

#include <string>
#include <vector>

class TituloProceso {
 public:
  // Copies argv[0..argc) and points argv() at the copies.
  TituloProceso(int argc, char* argv[]);
  TituloProceso(const TituloProceso&) = delete;
  TituloProceso& operator=(const TituloProceso&) = delete;

  // Blanks the original argument memory (the arguments that lie back to
  // back from argv[0]) and writes `nombre` at its start, cut to fit; sets
  // the calling thread's name. Returns the bytes blanked.
  size_t reescribe(const std::string& nombre);

  // Replaces the copy of argument i (the start-up keeps argv[0]'s bare name).
  void fija(size_t i, const std::string& texto) {
    copias_.at(i) = texto;
    punteros_[i] = &copias_[i][0];
  }

  // The copies, null-terminated like main's argv; they outlive the rewrite.
  char** argv() { return punteros_.data(); }
  int argc() const { return static_cast<int>(copias_.size()); }

 private:
  char** originales_;
  std::vector<std::string> copias_;
  std::vector<char*> punteros_;
};
