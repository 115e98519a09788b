// KolvaneMain: the demo product's one window, "Kolvane Pro 5.6 - Gestion
// Commerciale". It shows what the installation left for the product: the
// company's details, the exercise year and the folders from the
// configuration database, the installation date and time, the record in the
// registry, and whether the year's exercise database is there. Every value
// sits in an edit of its own named "Value_" + the field (a test reads them
// by name); what could not be read is said in the state box at the bottom.
#pragma once

#include <map>
#include <string>

#include "demo/Kolvane/KolvaneData.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

namespace velmorak {

class TForm_Kolvane : public TForm {
 public:
  // Reads the installation of KolvaneFolder (as the application creates
  // its main form), or shows the one given.
  explicit TForm_Kolvane(TComponent* AOwner);
  TForm_Kolvane(TComponent* AOwner, const kolvane::TInstalledProduct& Product);
  const char* ClassName() const override { return "TForm_Kolvane"; }

  // The value edit of a name ("Societe", "Exercice", "ZORV Path", ...), or null.
  TEdit* ValueEdit(const std::string& Name) const;

  TPanel* Panel_Header;
  TLabel* Label_Exercice;
  TMemo* Memo_Etat;
  TSkinButton* Btn_Fermer;

 private:
  TEdit* AddValue(TWinControl* Parent, const std::string& Name, const std::string& Caption, int Left, int Top,
                  int LabelWidth, int EditWidth, const std::string& Value);
  TGroupBox* AddSection(const char* Name, const std::string& Title, int Top, int Height);

  std::map<std::string, TEdit*> FValues;
};

extern TForm_Kolvane* Form_Kolvane;
// The folder the window reads the installation from; the program entry sets
// it to the program's own folder before the window is made.
extern std::string KolvaneFolder;

}  // namespace velmorak
