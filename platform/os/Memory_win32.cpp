// Memory on Windows: large pages need a privilege an installer does not
// ask for, so the hint is not taken.
#include "platform/os/Memory.h"

namespace velmorak::os {

void AdviseWholeUse(void*, std::size_t) {}

}  // namespace velmorak::os
