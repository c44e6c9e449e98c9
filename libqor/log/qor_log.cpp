// Provisional minimal log writer: synchronous lines to the file. Replaced by
// the full writer (modes, dumps, rotation, history).
#include "libqor/log/qor_log.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace QOR {
namespace {
std::mutex g_lock;
FILE* g_file = nullptr;
}

qorLog::qorLog(int, int) {}
qorLog::~qorLog() { cierralog(); }

void qorLog::log(int level, const char* format, ...) {
  if (nivel < level) return;
  va_list ap;
  va_start(ap, format);
  glog_i(level, format, ap);
  va_end(ap);
}

void qorLog::glog_i(int, const char* format, va_list args) {
  char buf[6000];
  vsnprintf(buf, sizeof buf, format, args);
  std::lock_guard<std::mutex> g(g_lock);
  FILE* f = g_file ? g_file : stderr;
  fputs(buf, f);
  fflush(f);
}

void qorLog::dump(int, int, const void*, size_t) {}

void qorLog::cierralog() {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_file) fclose(g_file);
  g_file = nullptr;
}

int qorLog::svc() { return 0; }

qorLog* crea_log(const char* name, const char* extension, const char* root_variable, int max_unumlog,
                 int logbuf) {
  const char* root = getenv(root_variable ? root_variable : "tmp");
  std::string dir = std::string(root ? root : "/tmp") + "/log";
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/" + name + (extension && *extension ? std::string(".") + extension : "");
  FILE* f = fopen(path.c_str(), "a");
  if (!f) return nullptr;
  g_file = f;
  return new qorLog(max_unumlog, logbuf);
}

}  // namespace QOR
