// The rewrite of the process title: the arguments' whole memory blanked,
// the name alone at its start, the copies the program goes on with intact.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "agent/service/titulo_proceso.h"

namespace {

// Arguments laid back to back as the kernel lays them, followed by a byte
// that is not theirs.
struct AreaArgumentos {
  explicit AreaArgumentos(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
      inicios.push_back(memoria.size());
      memoria.insert(memoria.end(), a.begin(), a.end());
      memoria.push_back('\0');
    }
    largo = memoria.size();
    memoria.push_back('#');
    for (size_t i : inicios) argv.push_back(&memoria[i]);
    argv.push_back(nullptr);
  }
  std::vector<char> memoria;
  std::vector<size_t> inicios;
  std::vector<char*> argv;
  size_t largo = 0;
};

TEST(TituloProceso, BlanksTheWholeArgumentAreaAndKeepsTheCopies) {
  // The thread name changes: a thread of its own keeps the test's.
  std::thread([] {
    AreaArgumentos a({"/srv/kor00/bin/Tramex", "srvcZEVKOR_00", "-d"});
    TituloProceso t(3, a.argv.data());
    t.fija(0, "Tramex");
    EXPECT_EQ(t.reescribe("Tramex"), a.largo);
    std::string esperado(a.largo, '\0');
    esperado.replace(0, 6, "Tramex");
    EXPECT_EQ(std::string(a.memoria.data(), a.largo), esperado);
    EXPECT_EQ(a.memoria[a.largo], '#');  // nothing past the arguments
    ASSERT_EQ(t.argc(), 3);
    EXPECT_STREQ(t.argv()[0], "Tramex");
    EXPECT_STREQ(t.argv()[1], "srvcZEVKOR_00");
    EXPECT_STREQ(t.argv()[2], "-d");
    EXPECT_EQ(t.argv()[3], nullptr);
    char nombre[17] = {};
    prctl(PR_GET_NAME, nombre, 0, 0, 0);
    EXPECT_STREQ(nombre, "Tramex");
  }).join();
}

TEST(TituloProceso, LeavesAnArgumentThatIsNotContiguousAlone) {
  std::thread([] {
    AreaArgumentos a({"./Tramex", "X"});
    char aparte[] = "otro";
    a.argv[1] = aparte;
    TituloProceso t(2, a.argv.data());
    EXPECT_EQ(t.reescribe("Tramex"), std::strlen("./Tramex") + 1);
    EXPECT_STREQ(a.memoria.data(), "Tramex");
    EXPECT_STREQ(aparte, "otro");
    EXPECT_STREQ(t.argv()[1], "otro");
  }).join();
}

TEST(TituloProceso, CutsANameLongerThanTheArea) {
  std::thread([] {
    AreaArgumentos a({"ab"});
    TituloProceso t(1, a.argv.data());
    EXPECT_EQ(t.reescribe("Tramex"), 3u);
    EXPECT_EQ(std::string(a.memoria.data(), 3), std::string("Tr\0", 3));
    EXPECT_EQ(a.memoria[3], '#');
  }).join();
}

}  // namespace
