// Tests of the arena: alignment, strings, large and over-aligned objects,
// the byte counts, and blocks kept for the next arena.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gofront/ast/ast.h"

namespace gofront::ast {
namespace {

struct alignas(64) Wide {
  char bytes[80];
};

bool AlignedTo(const void* p, size_t align) { return reinterpret_cast<uintptr_t>(p) % align == 0; }

TEST(ArenaTest, ObjectsAreAlignedAndApart) {
  Arena arena;
  char* last_end = nullptr;
  for (int i = 0; i < 10000; ++i) {
    // Odd-sized strings between nodes must not misalign the nodes.
    std::string_view s = arena.CopyString(std::string(static_cast<size_t>(i % 13 + 1), 'x'));
    EXPECT_EQ(s, std::string(static_cast<size_t>(i % 13 + 1), 'x'));
    auto* id = arena.New<Ident>();
    ASSERT_TRUE(AlignedTo(id, alignof(Ident)));
    EXPECT_EQ(id->kind, Kind::Ident);
    EXPECT_EQ(id->name_pos, 0);
    auto* b = arena.New<BinaryExpr>();
    ASSERT_TRUE(AlignedTo(b, alignof(BinaryExpr)));
    EXPECT_NE(static_cast<void*>(b), static_cast<void*>(id));
    if (i % 100 == 0) {
      Wide* w = arena.New<Wide>();
      ASSERT_TRUE(AlignedTo(w, 64));
      w->bytes[79] = 1;
    }
    last_end = reinterpret_cast<char*>(b + 1);
  }
  EXPECT_NE(last_end, nullptr);
  EXPECT_LE(arena.BytesUsed(), arena.BytesAllocated());
  EXPECT_GT(arena.BytesUsed(), 10000 * (sizeof(Ident) + sizeof(BinaryExpr)));
}

TEST(ArenaTest, LargeListsAndStrings) {
  Arena arena;
  std::string big(3 << 20, 'y');  // larger than any block
  std::string_view copy = arena.CopyString(big);
  EXPECT_EQ(copy, big);
  List<Expr*> list;
  for (int i = 0; i < 100000; ++i) list.push_back(arena, nullptr);
  EXPECT_EQ(list.size(), 100000u);
  auto* after = arena.New<Ident>();
  ASSERT_TRUE(AlignedTo(after, alignof(Ident)));
  EXPECT_EQ(arena.CopyString(""), std::string_view());
}

TEST(ArenaTest, LaterArenasReuseBlocks) {
  size_t first = 0;
  for (int round = 0; round < 3; ++round) {
    Arena arena;
    for (int i = 0; i < 50000; ++i) arena.New<Ident>()->name = "n";
    if (round == 0) first = arena.BytesAllocated();
    // The same work takes the same blocks, whether fresh or kept.
    EXPECT_EQ(arena.BytesAllocated(), first);
  }
}

}  // namespace
}  // namespace gofront::ast
