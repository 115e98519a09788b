// ZvDBRecordList: the lists of (DataOffset, RecIndex) entries a table keeps
// for its live records — the physical list, one list per index in key order,
// and each cursor's copy of the list it walks.
//
// Records are found by position (binary searches, scans, list[k] in every
// read), so a list must answer position k in constant time; but deleting a
// record takes its entry out of every one of those lists, and appending or
// changing one puts entries into the middle of the index lists. In one
// contiguous array each such change moves the whole tail of the list: with a
// hundred thousand records and two indexes, a delete through a cursor would
// move some 1.6 MB, far more than it writes to the file. TTieredList keeps
// the order in blocks of kBlockSize entries instead:
//
//   - every block is full except the last, so entry k is in block
//     k / kBlockSize at place k % kBlockSize, found with a shift and a mask;
//   - each block is a ring with its own start, so a block gives up its first
//     entry or takes a new first one by moving its start, not its entries.
//
// Taking out the entry at k moves the shorter side of k's block by one place
// (in the last block, the entries after k), then each following block hands
// its first entry to the end of the block before it: at most a block's
// entries and one entry per block, instead of the whole tail. Putting one in
// is the mirror. Move does both in one pass that only touches the blocks
// between the two places.
//
// A list of up to one block grows like a vector (capacity doubled up to
// kBlockSize) and keeps its entries from place 0, so a small table's lists
// and a cursor's copy of them cost what they hold; only a full-size block
// rings. Entries are moved as bytes: T must be trivially copyable.
//
// Iterators are a list and a position: random access, valid while the list
// is not changed (as a vector's); insert and erase at an iterator, and
// std::lower_bound, std::reverse, range-for over them, work as on a vector.
#pragma once

#include <cassert>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmorak {

struct TRecordEntry {
  std::int32_t DataOffset = 0;
  std::int32_t RecIndex = 0;
};

template <typename T, unsigned BlockBits = 9>
class TTieredList {
  static_assert(std::is_trivially_copyable_v<T>, "entries are moved as bytes");
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks come from plain operator new");
  static_assert(BlockBits >= 1 && BlockBits <= 16, "a block is a few entries to a few pages");

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;

  // The tables' lists take 512 entries of 8 bytes a block: a delete moves at
  // most 2 KB inside its block (4 KB in the last) and one entry in each block
  // after it.
  static constexpr size_type kBlockSize = size_type{1} << BlockBits;

  template <bool Const>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const T*, T*>;
    using reference = std::conditional_t<Const, const T&, T&>;
    using List = std::conditional_t<Const, const TTieredList, TTieredList>;

    Iterator() = default;
    Iterator(List* AList, difference_type APos) : FList(AList), FPos(APos) {}
    // A position given where a constant one is asked for (insert, erase).
    template <bool C>
    requires(Const && !C) Iterator(const Iterator<C>& Other) : FList(Other.FList), FPos(Other.FPos) {}

    reference operator*() const { return (*FList)[static_cast<size_type>(FPos)]; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return (*FList)[static_cast<size_type>(FPos + n)]; }
    Iterator& operator++() { return ++FPos, *this; }
    Iterator& operator--() { return --FPos, *this; }
    Iterator operator++(int) { return {FList, FPos++}; }
    Iterator operator--(int) { return {FList, FPos--}; }
    Iterator& operator+=(difference_type n) { return FPos += n, *this; }
    Iterator& operator-=(difference_type n) { return FPos -= n, *this; }
    friend Iterator operator+(Iterator i, difference_type n) { return i += n; }
    friend Iterator operator+(difference_type n, Iterator i) { return i += n; }
    friend Iterator operator-(Iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.FPos - b.FPos; }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.FPos == b.FPos; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.FPos <=> b.FPos; }

    difference_type Position() const { return FPos; }

   private:
    friend class Iterator<!Const>;
    List* FList = nullptr;
    difference_type FPos = 0;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  TTieredList() = default;
  TTieredList(const TTieredList& Other);
  TTieredList(TTieredList&& Other) noexcept
      : FBlocks(std::move(Other.FBlocks)),
        FSize(std::exchange(Other.FSize, 0)),
        FCapacity(std::exchange(Other.FCapacity, 0)) {
    Other.FBlocks.clear();
  }
  TTieredList& operator=(const TTieredList& Other) {
    if (this != &Other) TTieredList(Other).swap(*this);
    return *this;
  }
  TTieredList& operator=(TTieredList&& Other) noexcept {
    TTieredList(std::move(Other)).swap(*this);
    return *this;
  }

  size_type size() const { return FSize; }
  bool empty() const { return FSize == 0; }

  T& operator[](size_type k) {
    assert(k < FSize);
    TBlock& b = FBlocks[k >> BlockBits];
    return b.Items.get()[(b.Start + (k & kMask)) & kMask];
  }
  const T& operator[](size_type k) const {
    assert(k < FSize);
    const TBlock& b = FBlocks[k >> BlockBits];
    return b.Items.get()[(b.Start + (k & kMask)) & kMask];
  }
  T& back() { return (*this)[FSize - 1]; }
  const T& back() const { return (*this)[FSize - 1]; }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, static_cast<difference_type>(FSize)}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, static_cast<difference_type>(FSize)}; }

  void push_back(const T& Value);
  void pop_back();
  // Value goes before the entry at Pos (at the end for end()); the result is
  // the new entry's position.
  iterator insert(const_iterator Pos, const T& Value) {
    const size_type k = static_cast<size_type>(Pos.Position());
    assert(k <= FSize);
    push_back(Value);
    Move(FSize - 1, k);
    return {this, static_cast<difference_type>(k)};
  }
  // The result is the position after the entry taken out.
  iterator erase(const_iterator Pos) {
    const size_type k = static_cast<size_type>(Pos.Position());
    assert(k < FSize);
    Move(k, FSize - 1);
    pop_back();
    return {this, static_cast<difference_type>(k)};
  }
  // The entry at From ends at To; those between shift one place towards From.
  void Move(size_type From, size_type To);

  template <std::forward_iterator It>
  void assign(It First, It Last) {
    clear();
    reserve(static_cast<size_type>(std::distance(First, Last)));
    for (; First != Last; ++First) push_back(*First);
  }
  // Keeps the first block for the entries to come, as a vector keeps its array.
  void clear();
  void reserve(size_type n);
  void shrink_to_fit();
  void swap(TTieredList& Other) noexcept {
    FBlocks.swap(Other.FBlocks);
    std::swap(FSize, Other.FSize);
    std::swap(FCapacity, Other.FCapacity);
  }

 private:
  static constexpr size_type kMask = kBlockSize - 1;
  // The first allocation of a list that grows entry by entry.
  static constexpr size_type kFirstCapacity = kBlockSize < 8 ? kBlockSize : 8;

  struct TFree {
    void operator()(T* p) const { ::operator delete(p); }
  };
  struct TBlock {
    std::unique_ptr<T, TFree> Items;
    size_type Start = 0;  // where the block's first entry lies; 0 below kBlockSize capacity
  };

  static TBlock NewBlock(size_type Capacity) {
    return {std::unique_ptr<T, TFree>(static_cast<T*>(::operator new(Capacity * sizeof(T)))), 0};
  }
  // Place i of block b, counted from its first entry.
  static T& At(TBlock& b, size_type i) { return b.Items.get()[(b.Start + i) & kMask]; }
  // The first Count entries of b, in order, to Out.
  static void CopyOut(const TBlock& b, size_type Count, T* Out) {
    const size_type first = Count < kBlockSize - b.Start ? Count : kBlockSize - b.Start;
    std::memcpy(Out, b.Items.get() + b.Start, first * sizeof(T));
    std::memcpy(Out + first, b.Items.get(), (Count - first) * sizeof(T));
  }
  // Places lo + 1 .. hi of b move to lo .. hi - 1 (ShiftDown), or lo .. hi - 1
  // to lo + 1 .. hi (ShiftUp). A run that does not wrap moves as one block of
  // bytes.
  static void ShiftDown(TBlock& b, size_type lo, size_type hi) {
    const size_type p = (b.Start + lo) & kMask;
    if (p + (hi - lo) <= kMask) {
      std::memmove(b.Items.get() + p, b.Items.get() + p + 1, (hi - lo) * sizeof(T));
      return;
    }
    for (size_type i = lo; i < hi; ++i) At(b, i) = At(b, i + 1);
  }
  static void ShiftUp(TBlock& b, size_type lo, size_type hi) {
    const size_type p = (b.Start + lo) & kMask;
    if (p + (hi - lo) <= kMask) {
      std::memmove(b.Items.get() + p + 1, b.Items.get() + p, (hi - lo) * sizeof(T));
      return;
    }
    for (size_type i = hi; i > lo; --i) At(b, i) = At(b, i - 1);
  }

  // Entries in block b.
  size_type Length(size_type b) const {
    return b + 1 < FBlocks.size() ? kBlockSize : FSize - (b << BlockBits);
  }
  // Room for one more entry at the end.
  void Grow();
  // The only block, to Capacity entries from place 0.
  void Reallocate(size_type Capacity);

  // The three steps of a move between blocks. They ring the block's start,
  // so they are for full-size blocks only, which every block is as soon as
  // there are two.
  //
  // Takes out the entry at place i of a full block: the entries after it
  // move down one place, or those before it up and the start with them; the
  // free place is then the block's last.
  static void OpenLast(TBlock& b, size_type i);
  // Takes out the entry at place i of a block of Length entries; the free
  // place is then its first.
  static void OpenFirst(TBlock& b, size_type i, size_type Length);
  // A block whose last place (Length - 1) is free takes Value at place i.
  static void FillAt(TBlock& b, size_type i, size_type Length, const T& Value);

  // Invariants: FSize <= FCapacity, the entries all blocks have room for;
  // every block but the last is full, and the last is not empty unless it
  // is the only one; only the only block may be smaller than kBlockSize, and
  // such a block starts at 0.
  std::vector<TBlock> FBlocks;
  size_type FSize = 0;
  size_type FCapacity = 0;
};

template <typename T, unsigned BlockBits>
TTieredList<T, BlockBits>::TTieredList(const TTieredList& Other) : FSize(Other.FSize) {
  if (FSize == 0) return;
  const size_type blocks = (FSize + kMask) >> BlockBits;
  // One block of exactly the entries copied, as a vector's copy; otherwise
  // full-size blocks, which a second block requires.
  FCapacity = blocks == 1 ? FSize : blocks << BlockBits;
  FBlocks.reserve(blocks);
  for (size_type b = 0; b < blocks; ++b) {
    FBlocks.push_back(NewBlock(blocks == 1 ? FSize : kBlockSize));
    CopyOut(Other.FBlocks[b], Other.Length(b), FBlocks.back().Items.get());
  }
}

template <typename T, unsigned BlockBits>
void TTieredList<T, BlockBits>::push_back(const T& Value) {
  // Value may be an entry of this list, which growing can move.
  const T v = Value;
  if (FSize == FCapacity) Grow();
  At(FBlocks[FSize >> BlockBits], FSize & kMask) = v;
  ++FSize;
}

template <typename T, unsigned BlockBits>
void TTieredList<T, BlockBits>::Grow() {
  if (FBlocks.empty()) {
    FBlocks.push_back(NewBlock(kFirstCapacity));
    FCapacity = kFirstCapacity;
  } else if (FCapacity < kBlockSize) {
    Reallocate(FCapacity * 2 < kBlockSize ? FCapacity * 2 : kBlockSize);
  } else {
    FBlocks.push_back(NewBlock(kBlockSize));
    FCapacity += kBlockSize;
  }
}

template <typename T, unsigned BlockBits>
void TTieredList<T, BlockBits>::pop_back() {
  assert(FSize > 0);
  --FSize;
  if (FBlocks.size() > 1 && FSize == (FBlocks.size() - 1) << BlockBits) {
    FBlocks.pop_back();
    FCapacity -= kBlockSize;
  }
}

template <typename T, unsigned BlockBits>
void TTieredList<T, BlockBits>::clear() {
  FSize = 0;
  if (FBlocks.empty()) return;
  if (FBlocks.size() > 1) {
    FBlocks.resize(1);
    FCapacity = kBlockSize;
  }
  FBlocks[0].Start = 0;
}

template <typename T, unsigned BlockBits>
void TTieredList<T, BlockBits>::reserve(size_type n) {
  FBlocks.reserve((n + kMask) >> BlockBits);
  // Beyond one block the blocks come one by one as entries arrive.
  const size_type first = n < kBlockSize ? n : kBlockSize;
  if (FBlocks.size() > 1 || first <= FCapacity) return;
  if (FBlocks.empty()) {
    FBlocks.push_back(NewBlock(first));
    FCapacity = first;
  } else {
    Reallocate(first);
  }
}

template <typename T, unsigned BlockBits>
void TTieredList<T, BlockBits>::shrink_to_fit() {
  if (FSize == 0) {
    std::vector<TBlock>().swap(FBlocks);
    FCapacity = 0;
    return;
  }
  if (FBlocks.size() == 1 && FCapacity > FSize) Reallocate(FSize);
  FBlocks.shrink_to_fit();
}

template <typename T, unsigned BlockBits>
void TTieredList<T, BlockBits>::Reallocate(size_type Capacity) {
  assert(FBlocks.size() == 1 && FSize <= Capacity && Capacity <= kBlockSize);
  TBlock grown = NewBlock(Capacity);
  CopyOut(FBlocks[0], FSize, grown.Items.get());
  FBlocks[0] = std::move(grown);
  FCapacity = Capacity;
}

template <typename T, unsigned BlockBits>
void TTieredList<T, BlockBits>::OpenLast(TBlock& b, size_type i) {
  if (i < kBlockSize / 2) {
    ShiftUp(b, 0, i);
    b.Start = (b.Start + 1) & kMask;
  } else {
    ShiftDown(b, i, kMask);
  }
}

template <typename T, unsigned BlockBits>
void TTieredList<T, BlockBits>::OpenFirst(TBlock& b, size_type i, size_type Length) {
  // Moving the start down makes the place before the first the new first:
  // the block's free last place when it is full, a place beyond its entries
  // otherwise.
  if (i <= Length - 1 - i) {
    ShiftUp(b, 0, i);
  } else {
    ShiftDown(b, i, Length - 1);
    b.Start = (b.Start - 1) & kMask;
  }
}

template <typename T, unsigned BlockBits>
void TTieredList<T, BlockBits>::FillAt(TBlock& b, size_type i, size_type Length, const T& Value) {
  if (Length - 1 - i <= i) {
    ShiftUp(b, i, Length - 1);
  } else {
    b.Start = (b.Start - 1) & kMask;
    ShiftDown(b, 0, i);
  }
  At(b, i) = Value;
}

template <typename T, unsigned BlockBits>
void TTieredList<T, BlockBits>::Move(size_type From, size_type To) {
  assert(From < FSize && To < FSize);
  if (From == To) return;
  const T v = (*this)[From];
  const size_type bf = From >> BlockBits, bt = To >> BlockBits;
  const size_type f = From & kMask, t = To & kMask;
  if (bf == bt) {
    TBlock& b = FBlocks[bf];
    if (f < t)
      ShiftDown(b, f, t);
    else
      ShiftUp(b, t, f);
    At(b, t) = v;
    return;
  }
  if (From < To) {
    // The entries after From move down: each block from From's on gives its
    // first entry to the last place of the block before.
    OpenLast(FBlocks[bf], f);
    for (size_type c = bf + 1; c <= bt; ++c) {
      At(FBlocks[c - 1], kMask) = At(FBlocks[c], 0);
      FBlocks[c].Start = (FBlocks[c].Start + 1) & kMask;
    }
    FillAt(FBlocks[bt], t, Length(bt), v);
  } else {
    // The entries before From move up: each block down to To's gives its
    // last entry to the first place of the block after.
    OpenFirst(FBlocks[bf], f, Length(bf));
    for (size_type c = bf - 1; c > bt; --c) {
      At(FBlocks[c + 1], 0) = At(FBlocks[c], kMask);
      FBlocks[c].Start = (FBlocks[c].Start - 1) & kMask;
    }
    At(FBlocks[bt + 1], 0) = At(FBlocks[bt], kMask);
    FillAt(FBlocks[bt], t, kBlockSize, v);
  }
}

// Physical order, one list per index and the cursors' copies.
using TRecordList = TTieredList<TRecordEntry>;

}  // namespace velmorak
