// KolvaneData: what the demo product knows of its own installation. It reads
// the configuration database "scg.zvc" of its folder through the engine's
// table cursor (with the tables' password), the product's record in the
// registry (HKEY_LOCAL_MACHINE, the same 32-bit view the installer writes),
// and whether the exercise database of the recorded year is in place.
//
// Nothing here raises: whatever is missing or cannot be read (no file, a
// refused password, a missing table or record, no registry key) leaves its
// values empty and adds one French sentence to Problems, which the window
// shows. The unit is portable, so the native tests read real installations
// through it on the sandbox of platform/os.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velmorak::kolvane {

inline constexpr const char* ConfigFileName = "scg.zvc";
inline constexpr const char* TablePassword = "wexor";
inline constexpr const char* RegistryKey = "\\SOFTWARE\\Software VELMORAK\\";
inline constexpr const char* RegistryKeyText = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Software VELMORAK";
// The registry values, in the order the installer writes them.
inline constexpr const char* RegistryValueNames[] = {"ZORV Application", "ZORV Version", "ZORV Build",
                                                     "Release Date", "ZORV Path"};
// The company's fields, in the order of the Societe table.
inline constexpr const char* SocieteFieldNames[] = {"Societe", "Activite", "Adresse", "Tel",     "Fax",
                                                    "Email",   "URL",      "CBank",   "RC",      "MF",
                                                    "AI",      "NIF",      "NIS",     "CapitalS"};

struct TInstalledProduct {
  std::string Folder;      // the program's folder, where scg.zvc is looked for
  std::string ConfigFile;  // Folder + "scg.zvc"

  // Societe: field name and its text (UTF-8); "CapitalS" as a whole number
  // with blanks between the thousands ("1 500 000", "-250").
  std::vector<std::pair<std::string, std::string>> Societe;
  bool SocieteRead = false;

  // Config.
  bool ConfigRead = false;
  int Exercice = 0;
  std::string AppPath, PdfPath, SavePath;
  std::string InstallDate;  // dd/mm/yyyy
  std::string InstallTime;  // dd/mm/yyyy hh:nn:ss
  std::string Langue;

  // The exercise database of the year Exercice, under Ex_Data.
  std::string ExerciseFile;
  bool ExerciseDatabase = false;

  // The registry record: value name and data, in the installer's order.
  bool RegistryRead = false;
  std::vector<std::pair<std::string, std::string>> Registry;

  std::vector<std::string> Problems;

  // The text of a company field, empty when it was not read.
  std::string SocieteValue(const std::string& Field) const;
  std::string RegistryValue(const std::string& Name) const;
};

// Reads everything; Folder ends without a path delimiter or with one.
TInstalledProduct ReadInstalledProduct(const std::string& Folder);

// A whole number with a blank between groups of three digits.
std::string GroupThousands(long long Value);

}  // namespace velmorak::kolvane
