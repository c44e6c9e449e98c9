// QOR::qorLog - the agent's leveled, rotating daily log writer.
#pragma once

#include <ace/Task.h>
#include <cstdarg>
#include <cstddef>

namespace QOR {

class qorLog : public ACE_Task<ACE_MT_SYNCH> {
 public:
  // Log level (the DEBUG setting). A line of level L is written when nivel >= L.
  int nivel = 0;

  qorLog(int max_unumlog, int logbuf);
  ~qorLog() override;

  // Formats and writes a text line when nivel >= level.
  void log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Formatting core behind log(); no level test.
  void glog_i(int level, const char* format, va_list args);
  // Hexadecimal dump; callers test nivel >= level first. style 1: EBCDIC text.
  void dump(int level, int style, const void* data, size_t length);
  // Closing sequence; also run by the destructor.
  void cierralog();

  int svc() override;
};

// Opens <$root_variable>/log/<name>.<extension>; null on failure.
qorLog* crea_log(const char* name, const char* extension, const char* root_variable,
                 int max_unumlog, int logbuf);

}  // namespace QOR
