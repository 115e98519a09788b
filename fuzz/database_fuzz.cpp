// Opens arbitrary bytes as a database held in memory and reads every table,
// record and blob through the engine, then appends one record to each table.
// Then it opens the same bytes afresh as a memory-medium database through
// table cursors, the way a program does, and walks every table with First
// and Next, reading every field by name, blobs included. Damaged input must
// end in an engine error with a message (a database error, a conversion
// error for a stored value the field cannot show, or the compression
// module's error for a damaged compressed blob), never in a crash, a hang,
// a walk that does not end, or an allocation beyond what the input can
// justify.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "database/Compress_Zlib.h"
#include "database/ZvDB.h"
#include "database/ZvDBDatabase.h"
#include "database/ZvDBFileDatabase.h"
#include "database/ZvDBTable.h"

using namespace velmorak;

namespace {

void Exercise(TZvTableIO& t) {
  t.Open();
  const int fields = t.FieldDefs().Count();
  std::vector<std::vector<std::uint8_t>> values(static_cast<std::size_t>(fields));
  std::vector<std::unique_ptr<TOptimBlobStream>> blobs(static_cast<std::size_t>(fields));
  TFieldBuffers buffers;
  for (int i = 0; i < fields; ++i) {
    const std::uint8_t type = t.FieldDefs().Items(i).FieldType;
    if (zvfmt::IsBlobType(type)) {
      blobs[static_cast<std::size_t>(i)] = std::make_unique<TOptimBlobStream>();
      buffers.AddStream(blobs[static_cast<std::size_t>(i)].get(), type);
    } else {
      values[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(t.FieldByteSize(i)), 0);
      buffers.Add(values[static_cast<std::size_t>(i)].data(), type, t.FieldByteSize(i));
    }
  }
  for (int L = 0; L <= t.IndexDefs().Count(); ++L) {
    const TRecordList* list = t.GetList(L);
    for (std::size_t k = 0; list && k < list->size(); ++k) {
      t.ReadRecord(buffers, *list, static_cast<int>(k));
      for (auto& b : blobs)
        if (b) b->Seek(0, TSeekOrigin::soEnd);  // loads the blob
    }
  }
  for (auto& v : values) std::fill(v.begin(), v.end(), 0);
  for (auto& b : blobs)
    if (b) {
      b->Setup(0, false, false);
      b->WriteBuffer("fuzz", 4);
    }
  t.AppendRecord(buffers, false, nullptr, nullptr);
}

// Runs one step; an allowed error must carry a message, anything else goes
// on to the fuzzer as a finding.
template <typename F>
bool Step(F&& f) {
  try {
    f();
    return true;
  } catch (const EDatabaseError& e) {
    if (e.Message().empty()) std::abort();
  } catch (const EConvertError& e) {
    if (e.Message().empty()) std::abort();
  } catch (const EZDecompressionError& e) {
    if (e.Message().empty()) std::abort();
  }
  return false;
}

void WalkTable(const std::string& Table) {
  TZvTable t(nullptr);
  t.SetMediumType(mtMemory);
  t.SetDatabaseName("FuzzDB");
  t.SetTableName(Table);
  if (!Step([&] { t.Open(); })) return;
  std::vector<std::string> names;
  for (TField* f : t.Fields()) names.push_back(f->FieldName());
  const int count = t.RecordCount();
  int seen = 0;
  Step([&] {
    for (t.First(); !t.Eof(); t.Next()) {
      if (++seen > count) std::abort();  // Next must reach the end of what the cursor holds
      for (const std::string& name : names) {
        TField* f = t.FieldByName(name);
        Step([&] { (void)f->AsString(); });
        Step([&] { (void)f->Value(); });
      }
    }
  });
}

// The bytes as a memory-medium database, through a database object and one
// cursor per table.
void WalkCursors(const std::uint8_t* data, std::size_t size) {
  TMemoryStream image;
  if (size) image.WriteBuffer(data, static_cast<std::int64_t>(size));
  const std::uint32_t handle = RegisterMemoryDatabase(&image);
  {
    TZvDatabase db(nullptr);
    db.SetDatabaseName("FuzzDB");
    db.SetFileName(MemoryDatabaseName(handle));
    db.SetMediumType(mtMemory);
    if (Step([&] {
          db.Open();
          db.SetPassword("fuzz");
        })) {
      TStringList tables;
      db.GetTableNames(tables);
      for (int i = 0; i < tables.Count(); ++i) WalkTable(tables.Strings(i));
    }
  }
  UnregisterMemoryDatabase(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WalkCursors(data, size);
  TMemoryStream image;
  if (size) image.WriteBuffer(data, static_cast<std::int64_t>(size));
  const std::uint32_t handle = RegisterMemoryDatabase(&image);
  try {
    TZvFileDatabase db;
    db.MediumType = mtMemory;
    db.Open(MemoryDatabaseName(handle));
    db.SetPassword("fuzz");
    for (int t = 0; t < db.TableCount(); ++t) {
      try {
        Exercise(*db.TableIO(t));
      } catch (const Exception&) {
        // A damaged table; the next one may still be sound.
      }
    }
  } catch (const Exception&) {
  }
  UnregisterMemoryDatabase(handle);
  return 0;
}
