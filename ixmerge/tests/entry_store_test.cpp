#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "entry_store.h"

namespace {

// While set, every allocation by new fails, as it does once memory runs out.
bool refuse_new = false;

}  // namespace

void* operator new(std::size_t size) {
  void* memory = refuse_new ? nullptr : std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr)
    throw std::bad_alloc();
  return memory;
}
// Out of line: inlined where new was, the free would be warned of as a
// mismatch.
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

int blocks_taken = 0;
void* counting_malloc(std::size_t size) {
  ++blocks_taken;
  return std::malloc(size);
}
void* counting_calloc(std::size_t count, std::size_t size) {
  ++blocks_taken;
  return std::calloc(count, size);
}
void* no_memory(std::size_t) { return nullptr; }
void* no_zeroed_memory(std::size_t, std::size_t) { return nullptr; }

TEST(EntryStore, StringsPackedByTheRoomRule) {
  blocks_taken = 0;
  EntryStore store(counting_malloc, counting_calloc);
  const char* empty = store.store_string("");
  const char* a = store.store_string("a");
  EXPECT_EQ(a, empty + 1);
  // 3 bytes used; 8187 + 1 more leave only the block's last byte, which
  // only a string filling a fresh block ever uses.
  EXPECT_EQ(store.store_string(std::string(8187, 'x')), a + 2);
  EXPECT_EQ(blocks_taken, 1);
  store.store_string("");
  EXPECT_EQ(blocks_taken, 2);
  EXPECT_EQ(std::string(store.store_string(std::string(8191, 'w'))), std::string(8191, 'w'));
  EXPECT_EQ(blocks_taken, 3);
  // One character past what a block holds is cut, as is anything longer.
  for (std::size_t length : {8192, 9020}) {
    testing::internal::CaptureStderr();
    const char* cut = store.store_string(std::string(20, 'h') + std::string(length - 20, 'y'));
    EXPECT_EQ(std::string(cut), std::string(20, 'h') + std::string(8171, 'y'));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ixmerge: Huge string `hhhhhhhhhhhhhhhhhhhh...' will be truncated!\n");
  }
}

TEST(EntryStore, NodesComeZeroedInBlocksOf340) {
  blocks_taken = 0;
  EntryStore store(counting_malloc, counting_calloc);
  Node* first = store.new_node();
  for (std::size_t n = 1; n < kNodesPerBlock; ++n)
    EXPECT_EQ(store.new_node(), first + n);
  Node* next_block = store.new_node();
  EXPECT_EQ(blocks_taken, 2);
  EXPECT_TRUE(next_block->key == nullptr && next_block->refs == nullptr &&
              next_block->next == nullptr);
}

// The store's own blocks, cut from chunks that grow to 8 MiB: over 30 MB of
// strings that fill their blocks, and nodes, every node comes zeroed and
// nothing handed out overlaps anything else, which the marks written into
// every node would show.
TEST(EntryStore, ChunkedBlocksStayApart) {
  EntryStore store;
  std::vector<const char*> strings;
  int dirty_nodes = 0;
  for (int n = 0; n < 3000; ++n) {
    strings.push_back(store.store_string(std::string(8191, static_cast<char>('a' + n % 26))));
    for (std::size_t k = 0; k < kNodesPerBlock / 3; ++k) {
      Node* node = store.new_node();
      dirty_nodes += node->key != nullptr || node->refs != nullptr || node->next != nullptr;
      node->key = strings.back();
      node->refs = node;
      node->next = node;
    }
  }
  EXPECT_EQ(dirty_nodes, 0);
  for (int n = 0; n < 3000; ++n)
    ASSERT_EQ(std::string(strings[n]), std::string(8191, static_cast<char>('a' + n % 26))) << n;
}

TEST(EntryStoreDeathTest, RunningOutOfMemoryEndsTheRun) {
  EXPECT_EXIT(EntryStore(no_memory, counting_calloc).store_string("x"),
              testing::ExitedWithCode(255), "^ixmerge: Not enough room for strings!\n$");
  EXPECT_EXIT(EntryStore(counting_malloc, no_zeroed_memory).new_node(),
              testing::ExitedWithCode(254), "^ixmerge: Not enough room for nodes!\n$");
  // A block is had, but no room to note it for the end: the same.
  EXPECT_EXIT((refuse_new = true, EntryStore().store_string("x")), testing::ExitedWithCode(255),
              "^ixmerge: Not enough room for strings!\n$");
  EXPECT_EXIT((refuse_new = true, EntryStore(counting_malloc, counting_calloc).new_node()),
              testing::ExitedWithCode(254), "^ixmerge: Not enough room for nodes!\n$");
}

// The weight of every byte, row by row as the collating order is defined.
TEST(Collation, EveryByteHasItsWeight) {
  std::array<int, 256> expected{};  // 0: NUL, 0x7F and 0x81 to 0xFF
  int weight = 0;
  auto next = [&](int from, int to) {
    for (int c = from; c <= to; ++c)
      expected[c] = ++weight;
  };
  next('}', '}');
  next(' ', ' ');
  next(0x01, 0x1f);
  next('!', '/');
  next(':', '@');
  for (int c : {'[', '\\', ']', '^', '`', '{', '|', '~', '_'})
    next(c, c);
  next('a', 'z');
  next('0', '9');
  next(0x80, 0x80);
  for (int c = 'A'; c <= 'Z'; ++c)
    expected[c] = expected[c - 'A' + 'a'];
  ASSERT_EQ(weight, 101);
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(collation_weight[c], expected[c]) << "byte " << c;
}

Node entry(const char* key) {
  Node node{};
  node.key = key;
  return node;
}

// Each key must collate strictly before the next one.
void expect_ascending(const std::vector<std::string>& keys) {
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    Node a = entry(keys[i].c_str());
    Node b = entry(keys[i + 1].c_str());
    EXPECT_LT(compare_entries(&a, &b), 0) << keys[i] << " before " << keys[i + 1];
    EXPECT_GT(compare_entries(&b, &a), 0) << keys[i + 1] << " after " << keys[i];
  }
}

TEST(Collation, WeightsThenCodesThenPrefix) {
  std::vector<std::string> by_class;
  for (char c : std::string("} \x01\x1f!/:@[\\]^`{|~_az09\x80"))
    by_class.push_back(std::string("  {x") + c + "}");
  expect_ascending(by_class);
  expect_ascending({"  {ab}", "  {ab_c}", "  {abc}", "  {x9}"});
  expect_ascending({"  {a}", "  {a}{b}", "  {a{b}}"});
  // A text that ends sorts first even against a character of weight 0.
  expect_ascending({"  {a}", "  {a}\x7f"});
  expect_ascending({"  {a}", "  {B}", "  {Foo}", "  {foo}", "  {FOOD}"});
  expect_ascending({"  {x}", "\\${x}", "\\&{x}", "\\.{x}", "\\9{x}", "\\\\{x}", "\\|{x}"});
  Node a = entry("\\.{x}");
  Node b = entry("\\.{x}");
  EXPECT_EQ(compare_entries(&a, &b), 0);
}

// "key: ref ref" for one entry and the references it holds.
std::string shown(const std::string& key, const std::vector<std::string>& refs) {
  std::string text = key + ":";
  for (const std::string& ref : refs)
    text += " " + ref;
  return text;
}

// Entries with one line of references each, sorted.
struct TestList {
  EntryStore store;
  EntryList list;

  void add(const std::string& key, const std::string& reference) {
    Node* line = store.new_node();
    line->text = store.store_string(reference);
    Node* node = store.new_node();
    node->key = store.store_string(key);
    node->refs = line;
    list.append(node);
  }
  std::vector<std::string> sorted(bool by_key = false) {
    list.close();
    if (by_key)
      EXPECT_TRUE(sort_entries_by_key(list));
    else
      sort_entries(list);
    std::vector<std::string> result;
    for (Node* e = list.header.next; e != &list.header; e = e->next) {
      std::vector<std::string> refs;
      for (Node* line = e->refs; line != nullptr; line = line->prev)
        refs.insert(refs.begin(), line->text);
      result.push_back(shown(e->key, refs));
    }
    return result;
  }
};

TEST(Sort, EqualKeysJoinInFileAndLineOrder) {
  TestList t;
  // Three files, A, B and C, each naming \\{a}.
  for (auto [key, ref] : std::vector<std::pair<const char*, const char*>>{{"\\\\{c}", "A1"},
                                                                          {"\\\\{a}", "A2"},
                                                                          {"\\\\{b}", "A3"},
                                                                          {"\\\\{a}", "A4"},
                                                                          {"\\\\{a}", "B1"},
                                                                          {"\\\\{c}", "B2"},
                                                                          {"\\\\{b}", "C1"},
                                                                          {"\\\\{a}", "C2"},
                                                                          {"\\.{a}", "C3"}})
    t.add(key, ref);
  EXPECT_EQ(t.sorted(), (std::vector<std::string>{"\\.{a}: C3", "\\\\{a}: A2 A4 B1 C2",
                                                  "\\\\{b}: A3 C1", "\\\\{c}: A1 B2"}));
}

// Without memory for its array, the faster sort leaves the list as it was,
// for the merge sort to take.
TEST(Sort, ByKeyWithoutMemoryLeavesTheList) {
  TestList t;
  t.add("\\\\{b}", "1");
  t.add("\\\\{a}", "2");
  t.add("\\\\{b}", "3");
  t.list.close();
  refuse_new = true;
  bool sorted = sort_entries_by_key(t.list);
  refuse_new = false;
  EXPECT_FALSE(sorted);
  EXPECT_EQ(t.sorted(), (std::vector<std::string>{"\\\\{a}: 2", "\\\\{b}: 1 3"}));
}

// Many passes over a shuffled list with many duplicates, against a sort of
// the distinct keys that keeps each key's references in input order. The
// key "  {\x80}" is equal to the end marker's.
TEST(Sort, ShuffledListMatchesAStableReference) {
  std::vector<std::string> pool;
  for (const char* prefix : {"  ", "\\\\", "\\."})
    for (const char* text :
         {"a}", "A}", "ab}", "a_b}", "a}{b}", "\x80}", "\x7f}", "9}", "z}", "Z}"})
      pool.push_back(std::string(prefix) + "{" + text);
  std::mt19937 random(12345);
  TestList t;
  std::map<std::string, std::vector<std::string>> refs_of;
  for (int n = 0; n < 3000; ++n) {
    const std::string& key = pool[random() % pool.size()];
    t.add(key, std::to_string(n));
    refs_of[key].push_back(std::to_string(n));
  }
  std::sort(pool.begin(), pool.end(), [](const std::string& a, const std::string& b) {
    Node x = entry(a.c_str());
    Node y = entry(b.c_str());
    return compare_entries(&x, &y) < 0;
  });
  std::vector<std::string> expected;
  for (const std::string& key : pool)
    if (refs_of.contains(key))
      expected.push_back(shown(key, refs_of[key]));
  EXPECT_EQ(t.sorted(), expected);
}

// The sort by collation numbers must give the merge sort's result on any
// list: keys equal, equal but for case (the first and last letters too,
// next to the brackets and backquote between the cases), prefixes of one
// another, of 17, 18 and 19 characters around the packed head, with bytes
// of weight 0 (after the closing brace too), and every kind of prefix,
// signed ones included.
TEST(Sort, ByKeyMatchesTheMergeSort) {
  const std::string letters = "aAbB_}{ 9\x7f\x80\xe9zZ`[";
  const std::vector<std::string> prefixes = {"  ",   "\\$", "\\&", "\\.",   "\\9",
                                             "\\\\", "\\|", " x",  "\xe9x", "\\\xe9"};
  std::mt19937 random(2026);
  for (std::size_t size : {0, 1, 2, 7, 100, 3000}) {
    // A few stems of every length up to 20, and keys made from them.
    std::vector<std::string> stems;
    for (std::size_t n = 0; n < 40; ++n) {
      std::string stem;
      for (std::size_t k = n % 21; k > 0; --k)
        stem += letters[random() % 4 == 0 ? random() % letters.size() : random() % 4];
      stems.push_back(stem);
    }
    TestList merge;
    TestList by_key;
    for (std::size_t n = 0; n < size; ++n) {
      std::string text = stems[random() % stems.size()];
      if (random() % 4 == 0 && !text.empty())  // the same text but for case
        text[random() % text.size()] ^= 0x20;
      if (random() % 4 == 0)  // a longer text that starts with it
        text += letters[random() % letters.size()];
      std::string key = prefixes[random() % prefixes.size()] + "{" + text + "}";
      if (random() % 8 == 0)  // text past the closing brace, as no file gives
        key += letters[random() % letters.size()];
      merge.add(key, std::to_string(n));
      by_key.add(key, std::to_string(n));
    }
    EXPECT_EQ(by_key.sorted(true), merge.sorted()) << size << " entries";
  }
}

}  // namespace
