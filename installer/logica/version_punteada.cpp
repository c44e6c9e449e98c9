#include "installer/logica/version_punteada.h"

#include <vector>

namespace {

// The decimal parts of a dotted text; leading blanks of a part are skipped,
// anything after its digits is ignored. Parts keep their full length of
// digits as text so that no number overflows.
std::vector<std::string> partes(const std::string& v) {
  std::vector<std::string> r;
  size_t i = 0;
  while (i <= v.size()) {
    size_t fin = v.find('.', i);
    if (fin == std::string::npos) fin = v.size();
    size_t a = i;
    while (a < fin && v[a] == ' ') ++a;
    size_t b = a;
    while (b < fin && v[b] >= '0' && v[b] <= '9') ++b;
    while (a + 1 < b && v[a] == '0') ++a;  // leading zeros do not count
    r.push_back(a < b ? v.substr(a, b - a) : "0");
    i = fin + 1;
  }
  return r;
}

// Compares two digit strings without leading zeros as numbers.
int compara_numeros(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

int VersionPunteada::compara(const std::string& a, const std::string& b) {
  std::vector<std::string> pa = partes(a), pb = partes(b);
  const size_t n = pa.size() > pb.size() ? pa.size() : pb.size();
  pa.resize(n, "0");
  pb.resize(n, "0");
  for (size_t i = 0; i < n; ++i) {
    const int c = compara_numeros(pa[i], pb[i]);
    if (c != 0) return c;
  }
  return 0;
}

bool VersionPunteada::instalada_mas_nueva(const std::string& instalada,
                                          const std::string& instalador) {
  return compara(instalada, instalador) > 0;
}
