// The record lists' tiered list against std::vector: every operation the
// table storage and the cursor use, at every position of lists that end
// just before, at and just after a block boundary, and long random runs of
// them. Each case runs with 8-entry blocks, where a few hundred entries make
// many ringed blocks, and with the block size the tables use.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "database/ZvDBRecordList.h"

namespace velmorak {
namespace {

using Model = std::vector<TRecordEntry>;

// What the standard algorithms ask of the iterators, checked as the file compiles.
static_assert(std::random_access_iterator<TRecordList::iterator>);
static_assert(std::random_access_iterator<TRecordList::const_iterator>);
static_assert(std::is_same_v<decltype(*std::declval<TRecordList::const_iterator>()), const TRecordEntry&>);

TRecordEntry Entry(int i) {
  return {i * 16 + 3, i};
}

template <typename List>
::testing::AssertionResult Same(const List& list, const Model& model) {
  if (list.size() != model.size() || list.empty() != model.empty())
    return ::testing::AssertionFailure() << "size " << list.size() << ", expected " << model.size();
  for (std::size_t k = 0; k < model.size(); ++k)
    if (list[k].DataOffset != model[k].DataOffset || list[k].RecIndex != model[k].RecIndex)
      return ::testing::AssertionFailure()
             << "at " << k << ": (" << list[k].DataOffset << ", " << list[k].RecIndex << "), expected ("
             << model[k].DataOffset << ", " << model[k].RecIndex << ")";
  if (!model.empty() && list.back().RecIndex != model.back().RecIndex)
    return ::testing::AssertionFailure() << "back";
  // The iterators walk the same entries as the positions.
  std::size_t k = 0;
  for (const TRecordEntry& e : list)
    if (k >= model.size() || e.RecIndex != model[k++].RecIndex)
      return ::testing::AssertionFailure() << "range-for differs at " << k - 1;
  if (k != model.size()) return ::testing::AssertionFailure() << "range-for stops at " << k;
  return ::testing::AssertionSuccess();
}

// Built by push_back, so with several blocks every start is still 0; the
// shuffled one has had its blocks ringed by moves that leave the order as
// it was built.
template <typename List>
List Built(int n, Model& model) {
  List list;
  model.clear();
  for (int i = 0; i < n; ++i) {
    list.push_back(Entry(i));
    model.push_back(Entry(i));
  }
  return list;
}
template <typename List>
List Ringed(int n, Model& model) {
  List list = Built<List>(n, model);
  std::mt19937 rng(static_cast<unsigned>(n));
  for (int r = 0; r < 3 * n; ++r) {
    if (n < 2) break;
    const std::size_t a = rng() % static_cast<unsigned>(n), b = rng() % static_cast<unsigned>(n);
    list.Move(a, b);
    list.Move(b, a);
  }
  return list;
}

template <typename List>
class TieredList : public ::testing::Test {
 protected:
  static constexpr int B = static_cast<int>(List::kBlockSize);
  // Empty, one entry, one block short, full and one over, three blocks and
  // one over, and many blocks.
  static std::vector<int> Sizes() { return {0, 1, B - 1, B, B + 1, 3 * B + 1, 3000}; }
};
using Lists = ::testing::Types<TTieredList<TRecordEntry, 3>, TRecordList>;
TYPED_TEST_SUITE(TieredList, Lists);

// Taking out and putting in an entry at every position, and appending after
// each, on lists whose blocks start at 0 and on ringed ones.
TYPED_TEST(TieredList, EraseAndInsertAtEveryPosition) {
  for (int n : this->Sizes()) {
    for (bool ring : {false, true}) {
      Model base;
      const TypeParam original = ring ? Ringed<TypeParam>(n, base) : Built<TypeParam>(n, base);
      ASSERT_TRUE(Same(original, base)) << n;
      // Long lists: every 29th position (which meets every place of a short
      // block), and the edges of long blocks, which such a step mostly misses.
      const int step = n > 600 ? 29 : 1;
      for (int k = 0; k <= n; ++k) {
        const int place = k % this->B;
        const bool edge = this->B >= 64 && (place == 0 || place == this->B - 1);
        if (k % step != 0 && !edge && k != n) continue;
        SCOPED_TRACE("n " + std::to_string(n) + (ring ? " ringed" : "") + ", k " + std::to_string(k));
        TypeParam list = original;
        Model model = base;
        if (k < n) {
          const auto next = list.erase(list.begin() + k);
          model.erase(model.begin() + k);
          ASSERT_EQ(next - list.begin(), k);
          ASSERT_TRUE(Same(list, model));
          list.push_back(Entry(-1));
          model.push_back(Entry(-1));
          ASSERT_TRUE(Same(list, model));
        }
        const auto at = list.insert(list.begin() + k, Entry(-2));
        model.insert(model.begin() + k, Entry(-2));
        ASSERT_EQ(at->RecIndex, -2);
        ASSERT_TRUE(Same(list, model));
      }
    }
  }
}

// Move is the entry's rotate: every pair of positions on short lists, random
// pairs on long ones.
TYPED_TEST(TieredList, MoveIsARotate) {
  std::mt19937 rng(7);
  for (int n : this->Sizes()) {
    if (n == 0) continue;
    Model base;
    const TypeParam original = Ringed<TypeParam>(n, base);
    const bool all = n <= 3 * this->B + 1 && n <= 100;
    const int pairs = all ? n * n : 400;
    for (int p = 0; p < pairs; ++p) {
      const int from = all ? p / n : static_cast<int>(rng() % static_cast<unsigned>(n));
      const int to = all ? p % n : static_cast<int>(rng() % static_cast<unsigned>(n));
      SCOPED_TRACE("n " + std::to_string(n) + ", " + std::to_string(from) + " to " + std::to_string(to));
      TypeParam list = original;
      Model model = base;
      list.Move(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
      if (from < to)
        std::rotate(model.begin() + from, model.begin() + from + 1, model.begin() + to + 1);
      else
        std::rotate(model.begin() + to, model.begin() + from, model.begin() + from + 1);
      ASSERT_TRUE(Same(list, model));
    }
  }
}

// A long random run of every changing operation, with copies, swaps and
// clears in between, checked against the vector after each step.
TYPED_TEST(TieredList, RandomRunMatchesVector) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    TypeParam list, other;
    Model model, otherModel;
    // Grows towards a few blocks (or a few thousand entries), shrinks back
    // and grows again, crossing the block boundaries both ways.
    const int high = std::min(4 * this->B + 3, 3000);
    bool grow = true;
    for (int step = 0; step < 6000; ++step) {
      const int n = static_cast<int>(model.size());
      if (n >= high) grow = false;
      if (n == 0) grow = true;
      const int op = static_cast<int>(rng() % 100);
      const auto pos = [&](int extra) { return static_cast<int>(rng() % static_cast<unsigned>(n + extra)); };
      if (op < 35 && (grow || n == 0)) {
        const int k = pos(1);
        list.insert(list.begin() + k, Entry(step));
        model.insert(model.begin() + k, Entry(step));
      } else if (op < 70 && n > 0 && !grow) {
        const int k = pos(0);
        list.erase(list.begin() + k);
        model.erase(model.begin() + k);
      } else if (op < 80 && grow) {
        list.push_back(Entry(step));
        model.push_back(Entry(step));
      } else if (op < 85 && n > 0 && !grow) {
        list.pop_back();
        model.pop_back();
      } else if (op < 93 && n > 0) {
        const int from = pos(0), to = pos(0);
        list.Move(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
        const TRecordEntry e = model[static_cast<std::size_t>(from)];
        model.erase(model.begin() + from);
        model.insert(model.begin() + to, e);
      } else if (op < 95) {
        other = list;  // a deep copy: the two change apart from here
        otherModel = model;
      } else if (op < 97) {
        list.swap(other);
        model.swap(otherModel);
      } else if (op < 98) {
        list.shrink_to_fit();
      } else if (op < 99 && n > 0) {
        const auto k = static_cast<std::size_t>(pos(0));
        list[k].DataOffset = step;  // written through the reference
        model[k].DataOffset = step;
      } else {
        list.clear();
        model.clear();
      }
      ASSERT_TRUE(Same(list, model)) << "step " << step << ", op " << op;
      ASSERT_TRUE(Same(other, otherModel)) << "step " << step << ", op " << op;
    }
  }
}

// Copies own their entries, a move leaves an empty list that still works,
// and the whole-list operations keep the entries.
TYPED_TEST(TieredList, CopyMoveAssignAndCapacity) {
  for (int n : this->Sizes()) {
    SCOPED_TRACE("n " + std::to_string(n));
    Model model;
    TypeParam list = Ringed<TypeParam>(n, model);

    TypeParam copy(list);
    ASSERT_TRUE(Same(copy, model));
    copy.push_back(Entry(-1));
    if (n > 0) copy[0].RecIndex = -5;
    ASSERT_TRUE(Same(list, model)) << "the copy shares entries";

    TypeParam assigned;
    assigned.push_back(Entry(-9));
    assigned = list;
    ASSERT_TRUE(Same(assigned, model));
    assigned = *&assigned;
    ASSERT_TRUE(Same(assigned, model)) << "self-assignment";

    TypeParam moved(std::move(assigned));
    ASSERT_TRUE(Same(moved, model));
    ASSERT_TRUE(Same(assigned, {}));  // NOLINT(bugprone-use-after-move): a moved-from list is empty
    assigned.push_back(Entry(1));
    ASSERT_TRUE(Same(assigned, {Entry(1)}));
    moved = TypeParam{};
    ASSERT_TRUE(Same(moved, {}));

    TypeParam ranged;
    ranged.assign(list.begin() + n / 3, list.end() - n / 4);
    ASSERT_TRUE(Same(ranged, Model(model.begin() + n / 3, model.end() - n / 4)));

    TypeParam grown = list;
    grown.reserve(static_cast<std::size_t>(2 * n + 5));
    ASSERT_TRUE(Same(grown, model));
    grown.shrink_to_fit();
    ASSERT_TRUE(Same(grown, model));
    grown.clear();
    ASSERT_TRUE(Same(grown, {}));
    grown.shrink_to_fit();
    ASSERT_TRUE(Same(grown, {}));
    Model again;
    for (int i = 0; i < n + 2; ++i) {
      grown.push_back(Entry(i));
      again.push_back(Entry(i));
    }
    ASSERT_TRUE(Same(grown, again)) << "filled again after clear";
  }
}

// An entry of the list itself given to push_back or insert, when the
// addition makes the list grow or a block's entries move.
TYPED_TEST(TieredList, OwnEntryAsTheValue) {
  for (int n : {1, 2, 8, this->B, this->B + 1}) {
    SCOPED_TRACE("n " + std::to_string(n));
    Model model;
    TypeParam list = Built<TypeParam>(n, model);
    list.push_back(list[0]);
    model.push_back(model[0]);
    list.insert(list.begin(), list.back());
    model.insert(model.begin(), model.back());
    list.insert(list.begin() + 1, list[static_cast<std::size_t>(n)]);
    model.insert(model.begin() + 1, model[static_cast<std::size_t>(n)]);
    ASSERT_TRUE(Same(list, model));
  }
}

// The algorithms the table storage and the cursor run on the lists.
TYPED_TEST(TieredList, StandardAlgorithms) {
  for (int n : this->Sizes()) {
    SCOPED_TRACE("n " + std::to_string(n));
    Model model;
    TypeParam list = Ringed<TypeParam>(n, model);
    const TypeParam& view = list;
    const auto byRec = [](const TRecordEntry& e, std::int32_t v) { return e.RecIndex < v; };
    for (int v = -1; v <= n; ++v) {
      const auto it = std::lower_bound(view.begin(), view.end(), v, byRec);
      const auto expected = std::lower_bound(model.begin(), model.end(), v, byRec);
      ASSERT_EQ(it - view.begin(), expected - model.begin()) << v;
      if (it != view.end()) {
        ASSERT_EQ(it->RecIndex, expected->RecIndex);
      }
    }
    ASSERT_EQ(view.end() - view.begin(), n);
    if (n > 2) {
      std::rotate(list.begin() + 1, list.begin() + n / 2, list.end() - 1);
      std::rotate(model.begin() + 1, model.begin() + n / 2, model.end() - 1);
      ASSERT_TRUE(Same(list, model));
    }
    std::reverse(list.begin(), list.end());
    std::reverse(model.begin(), model.end());
    ASSERT_TRUE(Same(list, model));
    auto i = list.begin();
    i += n;
    ASSERT_TRUE(i == list.end());
    if (n > 0) {
      ASSERT_EQ((i - 1)->RecIndex, model.back().RecIndex);
      ASSERT_EQ(list.begin()[n - 1].RecIndex, model.back().RecIndex);
      ASSERT_LT(list.begin(), list.end());
      typename TypeParam::const_iterator c = list.begin() + 1;  // a position where a constant one is asked
      ASSERT_EQ(c - view.begin(), 1);
    }
  }
}

}  // namespace
}  // namespace velmorak
