// Parses arbitrary text as a filter over a small table that holds a field of
// every stored type and the edge values (empty and full texts, extreme
// integers, day 1, 23:59:59.999, a 10,000-character memo), then evaluates it
// on every record. The first byte of the input is the filter options, the
// rest the text. Allowed outcomes: success, or the engine's database error,
// a conversion error or a floating-point error, each with a message.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FilterTable.h"
#include "database/ZvDBFilter.h"

using namespace velmorak;

namespace {

struct TFixture {
  fuzzing::TFilterTable Items;
  std::unique_ptr<TFilterParser> Parser = std::make_unique<TFilterParser>(Items.Table.get());
  ~TFixture() { Parser.reset(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TFixture fixture;
  if (Size == 0) return 0;
  const TFilterOptions options = TFilterOptions::FromBits(Data[0] & 3u);
  const std::string text(reinterpret_cast<const char*>(Data + 1), Size - 1);
  try {
    fixture.Parser->Parse(text);
    for (fixture.Items.Table->First(); !fixture.Items.Table->Eof(); fixture.Items.Table->Next()) {
      try {
        (void)fixture.Parser->Passes(options);
      } catch (const EMathError& e) {
        if (e.Message().empty()) std::abort();
      }
    }
  } catch (const EDatabaseError& e) {
    if (e.Message().empty()) std::abort();
  } catch (const EConvertError& e) {
    if (e.Message().empty()) std::abort();
  } catch (const EMathError& e) {
    if (e.Message().empty()) std::abort();
  }
  return 0;
}
