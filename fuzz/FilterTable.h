// The small table the filter fuzz targets work on, made once per process in
// the system's temporary folder and removed at exit: a field of every stored
// type, and four records with the edge values (empty and full texts, extreme
// integers, day 1 and 31/12/9999, 23:59:59.999, a 10,000-character memo).
// The field names are those of fuzz/filter.dict.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "database/ZvDBTable.h"
#include "platform/classes/FormatSettings.h"
#include "tools/zvdb/ZvDBCreator.h"

namespace velmorak::fuzzing {

class TFilterTable {
 public:
  // The row texts below are parsed with these settings, so they are set before any record is
  // written: '.' is the decimal separator and dates read as dd/mm/yyyy.
  TFilterTable() {
    FormatSettings().DecimalSeparator = '.';
    FormatSettings().ShortDateFormat = "dd/mm/yyyy";
    FormatSettings().DateSeparator = '/';
    // A random number in the name keeps processes apart; the destructor removes the file.
    FPath = (std::filesystem::temp_directory_path() / ("filter-fuzz-" + std::to_string(std::rand()) + ".zvc"))
                .string();
    // Size defaults to 0 for types that take no size.
    auto fld = [](const char* name, std::uint8_t type, std::int32_t size = 0) {
      return TZvCreateField{name, type, size, 0};
    };
    // The primary index covers field 0, the autoincrement Id.
    TZvCreateTable items{
        "Items",
        {fld("Id", ftAutoInc), fld("Name", ftString, 10), fld("Code", ftFixedChar, 4),
         fld("Small", ftSmallint), fld("W", ftWord), fld("Flag", ftBoolean), fld("Qty", ftInteger),
         fld("Big", ftLargeint), fld("Price", ftFloat), fld("Cost", ftCurrency), fld("Day", ftDate),
         fld("At", ftTime), fld("Stamp", ftDateTime), fld("Notes", ftMemo), fld("Pic", ftGraphic)},
        {TZvCreateIndex{"PK", IndexOptionBit(tiPrimary), {0}}}};
    ZvCreateDatabase(FPath, {}, {items});
    Table = std::make_unique<TZvTable>(nullptr);
    Table->SetDatabaseName(FPath);
    Table->SetTableName("Items");
    Table->Open();
    // Only these columns differ from record to record; the loop gives every record the same Code,
    // Small, W, Flag and Cost.
    const struct {
      const char* Name;
      const char* Qty;
      const char* Big;
      const char* Price;
      const char* Day;
      const char* At;
      std::string Notes;
    } rows[] = {
        {"John", "1", "9007199254740993", "1.5", "15/03/2015", "10:30:00", "hello"},
        {"", "-2147483648", "-9223372036854775808", "-1e300", "01/01/0001", "23:59:59.999", ""},
        {"ABCDEFGHIJ", "2147483647", "9223372036854775807", "0", "31/12/9999", "00:00:00",
         std::string(10000, 'a') + "b"},
        {"\xC9t\xE9", "0", "0", "1e-300", "29/02/2024", "12:00:00", "x"},
    };
    // Id and Pic are not set here.
    for (const auto& r : rows) {
      Table->Append();
      Table->FieldByName("Name")->SetAsString(r.Name);
      Table->FieldByName("Code")->SetAsString("AB");
      Table->FieldByName("Small")->SetAsString("-32768");
      Table->FieldByName("W")->SetAsString("65535");
      Table->FieldByName("Flag")->SetAsString("True");
      Table->FieldByName("Qty")->SetAsString(r.Qty);
      Table->FieldByName("Big")->SetAsString(r.Big);
      Table->FieldByName("Price")->SetAsString(r.Price);
      Table->FieldByName("Cost")->SetAsString("0.25");
      Table->FieldByName("Day")->SetAsString(r.Day);
      Table->FieldByName("At")->SetAsString(r.At);
      // Stamp joins the day and the time with a space, for example "15/03/2015 10:30:00".
      Table->FieldByName("Stamp")->SetAsString(std::string(r.Day) + " " + r.At);
      Table->FieldByName("Notes")->SetAsString(r.Notes);
      Table->Post();
    }
  }
  ~TFilterTable() {
    // The table is closed before its file is removed.
    Table.reset();
    std::error_code ec;
    // The error_code overload reports a failed removal in ec instead of throwing from the
    // destructor.
    std::filesystem::remove(FPath, ec);
  }
  TFilterTable(const TFilterTable&) = delete;
  TFilterTable& operator=(const TFilterTable&) = delete;

  // This must match the number of rows above; the cursor fuzz target checks RecordCount against
  // it.
  static constexpr int kRecords = 4;
  std::unique_ptr<TZvTable> Table;

 private:
  std::string FPath;
};

}  // namespace velmorak::fuzzing
