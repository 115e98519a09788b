// The demo product reads back what an installation of the demo package left
// (the configuration database through the table cursor, the registry record,
// the year's exercise database) and says in its window what is missing,
// without failing.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "../installation/InstallTestSupport.h"
#include "demo/Kolvane/KolvaneData.h"
#include "demo/Kolvane/KolvaneMain.h"
#include "installation/Unattended.h"
#include "platform/forms/headless/HeadlessDialogs.h"
#include "platform/forms/headless/HeadlessWidgetSet.h"
#include "platform/os/ShellSandbox.h"

namespace velmorak::testing {
namespace {

// 45 characters: the product keeps the 40 the field holds.
const char* kCompany = "Société Générale d'Équipements Hôteliers Sàrl";

// Each test runs in a sandboxed install environment with a headless widget set and dialog backend,
// so the product's window can be built without a display.
class KolvaneTest : public InstallEnvironment {
 public:
  void SetUp() override {
    InstallEnvironment::SetUp();
    SetWidgetSet(std::make_unique<THeadlessWidgetSet>());
    SetDialogBackend(&Dialogs);
    CreateApplication();
    // The answers file passed through /LOADINF; the company name, empty fax and negative capital
    // are the values the installed product must later report.
    WriteFile(Root + "/societe.ini", std::string("[Societe]\nSociete=") + kCompany +
                                         "\nActivite=Négoce\nAdresse=12 rue des Oliviers\nTel=021 55 66 77\n"
                                         "Fax=\nCapitalS=-1500000\n");
  }
  void TearDown() override {
    // The application is destroyed before its dialog backend and widget set are unset, the reverse
    // of SetUp's order.
    DestroyApplication();
    SetDialogBackend(nullptr);
    SetWidgetSet(nullptr);
    InstallEnvironment::TearDown();
  }
  // The demo package (or a variant) installed unattended; the exit code.
  int Install(const char* variant = "standard") {
    DemoPackage(variant);
    // The exit code is returned rather than asserted, so callers can expect a nonzero code for a
    // damaged variant.
    return RunProgram({"/VERYSILENT", "/DIR=" + Target, "/LOADINF=" + Root + "/societe.ini"});
  }
  std::string Folder() const { return Target + "/VELMORAK/Kolvane_Pro"; }

  THeadlessDialogs Dialogs;
};

TEST_F(KolvaneTest, ShowsWhatTheInstallationLeft) {
  ASSERT_EQ(Install(), 0);
  const kolvane::TInstalledProduct p = kolvane::ReadInstalledProduct(Folder());
  EXPECT_TRUE(p.Problems.empty()) << p.Problems.front();
  // The 45-character input is cut to 40: "Société Générale d'Équipements Hôteliers" is exactly 40
  // characters, and " Sàrl" is dropped.
  EXPECT_EQ(p.SocieteValue("Societe"), "Société Générale d'Équipements Hôteliers");
  EXPECT_EQ(p.SocieteValue("Fax"), "") << "the packaged fax is replaced by the empty input";
  // The stored -1500000 is shown with its digits grouped by threes, separated by blanks.
  EXPECT_EQ(p.SocieteValue("CapitalS"), "-1 500 000");
  EXPECT_EQ(p.Exercice, 2026);
  EXPECT_EQ(p.AppPath, Folder());
  EXPECT_EQ(p.SavePath, Folder() + "/BackUp");
  EXPECT_EQ(p.InstallDate, "11/12/2026");
  EXPECT_EQ(p.InstallTime, "11/12/2026 17:05:42");
  EXPECT_EQ(p.Langue, "FR");
  EXPECT_TRUE(p.ExerciseDatabase);
  EXPECT_EQ(p.RegistryValue("ZORV Path"), Folder());
  EXPECT_EQ(p.RegistryValue("Release Date"), "01/12/2017");

  // The window holds the same values in edits a test can read by name.
  TForm_Kolvane form(Application, p);
  EXPECT_EQ(form.Caption(), "Kolvane Pro 5.6 - Gestion Commerciale");
  EXPECT_EQ(form.ValueEdit("Societe")->Text(), p.SocieteValue("Societe"));
  EXPECT_EQ(form.ValueEdit("ZORV Path")->Text(), Folder());
  EXPECT_EQ(form.ValueEdit("DBEx")->Text(), "présente");
  EXPECT_EQ(form.Label_Exercice->Caption(), "Exercice 2026");
  // rfind with position 0 returning 0 means the first line starts with the text, which tests a
  // prefix rather than the whole line.
  EXPECT_EQ(form.Memo_Etat->Lines().at(0).rfind("Installation complète", 0), 0u);
}

// Each missing piece is one sentence in the window; the rest is still read.
TEST_F(KolvaneTest, SaysWhatIsMissing) {
  struct Case {
    const char* why;
    const char* variant;  // null: nothing installed
    int code;
    void (*arrange)(KolvaneTest&);
    std::vector<std::string> problems;
    bool societe;
  };
  const Case cases[] = {
      {"nothing installed",
       nullptr,
       0,
       nullptr,
       {"Le fichier de configuration ",
        "La clé de registre HKEY_LOCAL_MACHINE\\SOFTWARE\\Software VELMORAK est absente."},
       false},
      {"another password",
       "password",
       4,
       nullptr,
       {"La table Config n'a pas pu être lue : mot de passe de la base refusé.",
        "La table Societe n'a pas pu être lue : mot de passe de la base refusé.", "La clé de registre "},
       false},
      {"no Societe table",
       "no-societe",
       4,
       nullptr,
       {"La table Societe n'a pas pu être lue", "La base de l'exercice 2017 ", "La clé de registre "},
       false},
      {"the exercise database removed",
       "standard",
       0,
       [](KolvaneTest& t) { std::remove((t.Folder() + "/Ex_Data/DBEx_2026.FDB").c_str()); },
       {"La base de l'exercice 2026 (Ex_Data/DBEx_2026.FDB) est introuvable."},
       true},
      {"the registry record removed",
       "standard",
       0,
       [](KolvaneTest&) { os::sandbox::ResetRegistry(); },
       {"La clé de registre HKEY_LOCAL_MACHINE\\SOFTWARE\\Software VELMORAK est absente."},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // TearDown then SetUp gives every case a fresh environment, so one case's installation or
    // removal cannot leak into the next.
    TearDown();
    SetUp();
    if (c.variant) {
      EXPECT_EQ(Install(c.variant), c.code);
    }
    // Arrange runs after a complete installation and removes exactly one piece, so only that
    // piece's sentence should appear.
    if (c.arrange) c.arrange(*this);
    const kolvane::TInstalledProduct p = kolvane::ReadInstalledProduct(Folder());
    // The counts are compared first, with a fatal assertion, so the indexed loop below never reads
    // past either list.
    ASSERT_EQ(p.Problems.size(), c.problems.size()) << (p.Problems.empty() ? "" : p.Problems.front());
    for (std::size_t i = 0; i < c.problems.size(); ++i)
      EXPECT_EQ(p.Problems[i].rfind(c.problems[i], 0), 0u) << p.Problems[i];
    EXPECT_EQ(p.SocieteRead, c.societe);
    TForm_Kolvane form(Application, p);
    EXPECT_EQ(form.Memo_Etat->Lines(), p.Problems);
    // When the Societe table could not be read, the edit stays empty rather than showing a stale
    // or packaged value.
    EXPECT_EQ(form.ValueEdit("Societe")->Text(), c.societe ? p.SocieteValue("Societe") : "");
  }
}

}  // namespace
}  // namespace velmorak::testing
