// Memory: hints to the system about how a large buffer will be used.
#pragma once

#include <cstddef>

namespace velmorak::os {

// Size bytes at Data will be filled and read all over, as a table's decoded
// records are. Where the system can, it backs them with large pages, so that
// filling them costs one fault per 2 MiB instead of one per 4 KiB page. A
// hint only: what the bytes hold does not change, and it may do nothing.
void AdviseWholeUse(void* Data, std::size_t Size);

}  // namespace velmorak::os
