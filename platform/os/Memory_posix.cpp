// Memory on POSIX: transparent huge pages, where the kernel has them.
#include "platform/os/Memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace velmorak::os {

void AdviseWholeUse(void* Data, std::size_t Size) {
#ifdef MADV_HUGEPAGE
  // Only whole large pages inside the buffer can be backed so.
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto at = reinterpret_cast<std::uintptr_t>(Data);
  const std::uintptr_t begin = (at + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (at + Size) & ~(kLargePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)Data;
  (void)Size;
#endif
}

}  // namespace velmorak::os
