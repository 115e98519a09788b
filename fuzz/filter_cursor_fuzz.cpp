// The filter language through the table cursor: for each input the first
// byte is the filter options and the rest the filter text, set as the
// cursor's FilterOptions and Filter; then Filtered is switched on, the
// records that pass are walked with every non-blob field read, and
// FindFirst, FindNext and FindLast search with the same filter. Allowed
// outcomes: success, or the engine's database error, a conversion error or a
// floating-point error, each with a message. Anything else is a finding, and
// so is a cursor that an error leaves outside browse state, or a filter that
// shows records the table does not have.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FilterTable.h"

using namespace velmorak;

namespace {

// Runs one step; an allowed error must carry a message, any other passes on
// to the fuzzer as a finding.
template <typename F>
void Step(F&& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    if (e.Message().empty()) std::abort();
  } catch (const EConvertError& e) {
    if (e.Message().empty()) std::abort();
  } catch (const EMathError& e) {
    if (e.Message().empty()) std::abort();
  }
}

void CheckSettled(TZvTable& t) {
  if (t.State() != dsBrowse || t.RecordCount() > fuzzing::TFilterTable::kRecords) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static fuzzing::TFilterTable fixture;
  if (Size == 0) return 0;
  TZvTable& t = *fixture.Table;
  const TFilterOptions options = TFilterOptions::FromBits(Data[0] & 3u);
  const std::string text(reinterpret_cast<const char*>(Data + 1), Size - 1);

  Step([&] {
    t.SetFilterOptions(options);
    t.SetFilterText(text);
    t.SetFiltered(true);
  });
  CheckSettled(t);
  Step([&] {
    int seen = 0;
    for (t.First(); !t.Eof(); t.Next(), ++seen)
      for (TField* f : t.Fields())
        if (!f->IsBlob()) (void)f->AsString();
    if (seen != t.RecordCount()) std::abort();
  });
  CheckSettled(t);
  Step([&] {
    const bool first = t.FindFirst();
    const int at = t.RecNo();
    if (t.FindNext() && (!first || t.RecNo() <= at)) std::abort();
    (void)t.FindLast();
  });
  CheckSettled(t);

  // Back to the whole table for the next input.
  Step([&] {
    t.SetFiltered(false);
    t.SetFilterText("");
  });
  if (t.Filtered() || t.RecordCount() != fuzzing::TFilterTable::kRecords) std::abort();
  return 0;
}
