// KolvaneMain: the window's layout, in three sections under a header band,
// with the state of the installation and the close button at the bottom.
#include "demo/Kolvane/KolvaneMain.h"

#include <algorithm>

namespace velmorak {

// Stays null until Application->CreateForm creates the form.
TForm_Kolvane* Form_Kolvane = nullptr;
// Must be set before the one-argument constructor runs, since that constructor reads the
// installation from this folder.
std::string KolvaneFolder;

namespace {

const TColor kNavy = RGBToColor(0x1A, 0x42, 0x84);
const TColor kDarkGrey = RGBToColor(0x3C, 0x3C, 0x3C);
const TColor kPage = RGBToColor(0xF3, 0xF6, 0xFB);
const TColor kValueBack = RGBToColor(0xFF, 0xFF, 0xFF);
constexpr int kClientWidth = 760, kClientHeight = 640;
// The row pitch: edits are 21 pixels high, so consecutive rows leave a 4-pixel gap.
constexpr int kRow = 25;

TLabel* MakeLabel(TComponent* Owner, TWinControl* Parent, const std::string& Name, int Left, int Top,
                  int Width, int Height, const std::string& Text, const TFont& Font) {
  // Owned by Owner, which frees it. Transparent, so the header's navy or the page colour shows
  // behind the text.
  auto* l = new TLabel(Owner);
  l->SetName(Name);
  l->SetParent(Parent);
  l->SetBounds(Left, Top, Width, Height);
  l->SetCaption(Text);
  l->SetFont(Font);
  l->SetTransparent(true);
  return l;
}

// Names of controls are identifiers: "ZORV Path" becomes "ZORV_Path".
std::string ControlName(const std::string& Name) {
  std::string out = "Value_";
  // Only blanks are replaced; every other character is kept.
  for (char c : Name) out += c == ' ' ? '_' : c;
  return out;
}

}  // namespace

// Reads the installation as the form is built. The second constructor lets a caller pass a product
// already read.
TForm_Kolvane::TForm_Kolvane(TComponent* AOwner)
    : TForm_Kolvane(AOwner, kolvane::ReadInstalledProduct(KolvaneFolder)) {}

TForm_Kolvane::TForm_Kolvane(TComponent* AOwner, const kolvane::TInstalledProduct& Product) : TForm(AOwner) {
  using kolvane::TInstalledProduct;
  SetName("Form_Kolvane");
  SetBorderStyle(TFormBorderStyle::bsSingle);
  SetCaption("Kolvane Pro 5.6 - Gestion Commerciale");
  SetClientSize(kClientWidth, kClientHeight);
  SetColor(kPage);
  SetFont(TFont::Make("Tahoma", 12, false, kDarkGrey));
  // Centres the outer window and raises it 20 pixels, clamped at 0 on small screens. For example,
  // a 1920-pixel-wide screen gives a left of (1920-760)/2 = 580.
  SetBounds(std::max(0, (TScreen::Width() - kClientWidth) / 2),
            std::max(0, (TScreen::Height() - kClientHeight) / 2 - 20), Width(), Height());

  // The header band: the product, its maker, and the exercise in progress.
  Panel_Header = new TPanel(this);
  Panel_Header->SetName("Panel_Header");
  Panel_Header->SetParent(this);
  Panel_Header->SetBounds(0, 0, kClientWidth, 70);
  Panel_Header->SetColor(kNavy);
  Panel_Header->BorderSides = false;
  MakeLabel(this, Panel_Header, "Label_Produit", 20, 9, 420, 30, "Kolvane Pro 5.6",
            TFont::Make("Tahoma", 24, true, clWhite));
  MakeLabel(this, Panel_Header, "Label_Editeur", 22, 43, 420, 18, "Gestion Commerciale  -  Software VELMORAK",
            TFont::Make("Tahoma", 13, false, RGBToColor(0xC8, 0xDC, 0xFF)));
  Label_Exercice =
      MakeLabel(this, Panel_Header, "Label_Exercice", 470, 20, 270, 30,
                Product.ConfigRead ? "Exercice " + std::to_string(Product.Exercice) : "Exercice non défini",
                TFont::Make("Tahoma", 20, true, clWhite));
  // Right-justified, so the text ends at 740, the band's right edge minus 20.
  Label_Exercice->Alignment = TAlignment::taRightJustify;

  // The company, as typed during the installation.
  TGroupBox* societe = AddSection("Group_Societe", "Société", 78, 190);
  // Pairs a Societe field name with its French caption.
  struct TField {
    const char* Name;
    const char* Caption;
  };
  const TField left[] = {{"Societe", "Raison sociale"},
                         {"Activite", "Activité"},
                         {"Adresse", "Adresse"},
                         {"Tel", "Téléphone"},
                         {"Fax", "Fax"},
                         {"Email", "E-Mail"},
                         {"URL", "Site Web"}};
  const TField right[] = {{"CBank", "Compte bancaire"},
                          {"RC", "Registre de com."},
                          {"MF", "Matricule fiscal"},
                          {"AI", "Article d'imposition"},
                          {"NIF", "NIF"},
                          {"NIS", "NIS"},
                          {"CapitalS", "Capital social"}};
  // Seven rows per column cover the fourteen SocieteFieldNames. The last row sits at 12+6*25=162,
  // and its edit ends at 183, inside the 190-pixel box. The right edits start at 408+112+4=524 and
  // end at 736.
  for (int i = 0; i < 7; ++i) {
    AddValue(societe, left[i].Name, left[i].Caption, 12, 12 + i * kRow, 92, 290,
             Product.SocieteValue(left[i].Name));
    AddValue(societe, right[i].Name, right[i].Caption, 408, 12 + i * kRow, 112, 212,
             Product.SocieteValue(right[i].Name));
  }

  // The exercise, the folders the product works in, and when it was installed.
  TGroupBox* dossier = AddSection("Group_Dossier", "Exercice et dossiers", 296, 140);
  AddValue(dossier, "App_Path", "Dossier du logiciel", 12, 12, 140, 576, Product.AppPath);
  AddValue(dossier, "Prn_PdfPath", "Exports PDF", 12, 12 + kRow, 140, 576, Product.PdfPath);
  AddValue(dossier, "Save_Path", "Sauvegardes", 12, 12 + 2 * kRow, 140, 576, Product.SavePath);
  AddValue(dossier, "Exercice", "Exercice", 12, 12 + 3 * kRow, 140, 70,
           Product.ConfigRead ? std::to_string(Product.Exercice) : "");
  // Empty when Config was not read, since no year is known to look for.
  AddValue(dossier, "DBEx", "Base de l'exercice", 240, 12 + 3 * kRow, 118, 120,
           !Product.ConfigRead        ? ""
           : Product.ExerciseDatabase ? "présente"
                                      : "absente");
  AddValue(dossier, "Install_Date", "Installé le", 502, 12 + 3 * kRow, 70, 154, Product.InstallDate);
  AddValue(dossier, "Install_Time", "Date et heure d'installation", 12, 12 + 4 * kRow, 190, 180,
           Product.InstallTime);
  AddValue(dossier, "Langue", "Langue", 502, 12 + 4 * kRow, 70, 40, Product.Langue);

  // The product's record in the registry.
  TGroupBox* registre =
      AddSection("Group_Registre", std::string("Registre : ") + kolvane::RegistryKeyText, 464, 66);
  AddValue(registre, "ZORV Application", "Application", 12, 10, 80, 100,
           Product.RegistryValue("ZORV Application"));
  AddValue(registre, "ZORV Version", "Version", 210, 10, 54, 44, Product.RegistryValue("ZORV Version"));
  AddValue(registre, "ZORV Build", "Build", 326, 10, 40, 34, Product.RegistryValue("ZORV Build"));
  AddValue(registre, "Release Date", "Date de version", 418, 10, 104, 90,
           Product.RegistryValue("Release Date"));
  AddValue(registre, "ZORV Path", "Chemin", 12, 10 + kRow, 80, 634, Product.RegistryValue("ZORV Path"));

  // What the program found, or what it misses.
  MakeLabel(this, this, "Label_Etat", 14, 558, 600, 16, "État de l'installation",
            TFont::Make("Tahoma", 13, true, kNavy));
  Memo_Etat = new TMemo(this);
  Memo_Etat->SetName("Memo_Etat");
  Memo_Etat->SetParent(this);
  Memo_Etat->SetBounds(10, 576, 624, 54);
  // The memo is 54 pixels high; it gets a scroll bar only for more than three sentences.
  Memo_Etat->VerticalScrollBar = Product.Problems.size() > 3;
  // What is missing is said in bold.
  Memo_Etat->SetFont(TFont::Make("Tahoma", 12, !Product.Problems.empty()));
  if (Product.Problems.empty())
    Memo_Etat->SetLines(
        {"Installation complète : la configuration, le registre et la base de l'exercice "
         "sont en place."});
  else
    Memo_Etat->SetLines(Product.Problems);

  Btn_Fermer = new TSkinButton(this);
  Btn_Fermer->SetName("Btn_Fermer");
  Btn_Fermer->SetParent(this);
  Btn_Fermer->SetBounds(652, 589, 97, 28);
  Btn_Fermer->SetCaption("&Fermer");
  // Tab order 0 gives the close button the first focus.
  Btn_Fermer->SetTabOrder(0);
  // This is the main form, so closing it ends Application->Run.
  Btn_Fermer->OnClick = [this](TObject*) { Close(); };
  // Called last, once every control exists.
  DoCreate();
}

// The title sits 18 pixels above its box. The section tops 78, 296 and 464 leave room:
// 78+18+190=286, 296+18+140=454, and 464+18+66=548, which is above the state label at 558.
TGroupBox* TForm_Kolvane::AddSection(const char* Name, const std::string& Title, int Top, int Height) {
  // Name + 6 skips the "Group_" prefix, so "Group_Societe" titles "Label_Societe".
  MakeLabel(this, this, std::string("Label_") + (Name + 6), 14, Top, 600, 16, Title,
            TFont::Make("Tahoma", 13, true, kNavy));
  auto* box = new TGroupBox(this);
  box->SetName(Name);
  box->SetParent(this);
  box->SetBounds(10, Top + 18, kClientWidth - 20, Height);
  box->SetColor(clWhite);
  return box;
}

TEdit* TForm_Kolvane::AddValue(TWinControl* Parent, const std::string& Name, const std::string& Caption,
                               int Left, int Top, int LabelWidth, int EditWidth, const std::string& Value) {
  // substr(6) drops "Value_", so "ZORV Path" names its label "Label_ZORV_Path". The label is 3
  // pixels lower, to line up with the edit's text.
  MakeLabel(this, Parent, "Label_" + ControlName(Name).substr(6), Left, Top + 3, LabelWidth, 16, Caption,
            TFont::Make("Tahoma", 12, false, kDarkGrey));
  auto* edit = new TEdit(this);
  edit->SetName(ControlName(Name));
  edit->SetParent(Parent);
  edit->SetBounds(Left + LabelWidth + 4, Top, EditWidth, 21);
  // Regular weight: a company name of 40 characters fits its edit.
  edit->SetFont(TFont::Make("Tahoma", 12, false, RGBToColor(0x10, 0x10, 0x10)));
  edit->SetColor(kValueBack);
  edit->FrameColor = RGBToColor(0xC5, 0xD5, 0xEA);
  edit->EnterMovesFocus = false;
  edit->SetText(Value);
  // Keyed by the raw name ("ZORV Path"), not the control name. A second value with the same name
  // replaces the first in the map.
  FValues[Name] = edit;
  return edit;
}

// Returns null for any name AddValue was not given.
TEdit* TForm_Kolvane::ValueEdit(const std::string& Name) const {
  auto it = FValues.find(Name);
  return it == FValues.end() ? nullptr : it->second;
}

}  // namespace velmorak
