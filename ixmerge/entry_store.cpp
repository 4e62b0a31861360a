#include "entry_store.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "output.h"

namespace {

constexpr const char* kProgram = "ixmerge";

}  // namespace

void no_room_for_strings() {
  std::fputs("ixmerge: Not enough room for strings!\n", stderr);
  exit_after_output(kProgram, 255);
}

void no_room_for_nodes() {
  std::fputs("ixmerge: Not enough room for nodes!\n", stderr);
  exit_after_output(kProgram, 254);
}

EntryStore::~EntryStore() {
  for (void* block : blocks_)
    std::free(block);
  for (const Chunk& chunk : chunks_)
    munmap(chunk.start, chunk.size);
}

namespace {

// Chunks double from 256 KiB up to 8 MiB. Fresh pages come zeroed, and in a
// chunk of 2 MiB or more the system may back them with huge pages: a million
// entries then cost a few hundred page faults instead of tens of thousands,
// which took a third of the reading time.
constexpr std::size_t kFirstChunk = std::size_t{256} << 10;
constexpr std::size_t kLargestChunk = std::size_t{8} << 20;
static_assert(kNodesPerBlock * sizeof(Node) <= kStringBlockSize);

}  // namespace

// A zeroed block of kStringBlockSize bytes, or null when no memory is left.
void* EntryStore::cut_block() {
  if (chunk_next_ == chunk_end_) {
    std::size_t size = chunks_.empty() ? kFirstChunk
                                       : std::min(2 * chunks_.back().size, kLargestChunk);
    // cppcheck-suppress invalidFunctionArg ; an anonymous mapping takes descriptor -1
    void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
      return nullptr;
    madvise(start, size, MADV_HUGEPAGE);  // a wish: without huge pages all works the same
    try {
      chunks_.push_back({start, size});
    } catch (const std::bad_alloc&) {
      munmap(start, size);
      return nullptr;
    }
    chunk_next_ = static_cast<char*>(start);
    chunk_end_ = chunk_next_ + size;
  }
  void* block = chunk_next_;
  chunk_next_ += kStringBlockSize;
  return block;
}

// A block for strings or for nodes (zeroed); no block to be had ends the
// process.
void* EntryStore::take_block(bool for_nodes) {
  void* block = nullptr;
  if (take_bytes_ == nullptr) {
    block = cut_block();
  } else {
    block = for_nodes ? take_zeroed_(kNodesPerBlock, sizeof(Node)) : take_bytes_(kStringBlockSize);
    if (block != nullptr) {
      try {
        blocks_.push_back(block);
      } catch (const std::bad_alloc&) {
        std::free(block);
        block = nullptr;
      }
    }
  }
  if (block == nullptr) {
    if (for_nodes)
      no_room_for_nodes();
    no_room_for_strings();
  }
  return block;
}

const char* EntryStore::store_string(std::string_view text) {
  std::size_t needed = text.size() + 1;
  bool fits = next_byte_ != nullptr && needed < static_cast<std::size_t>(block_end_ - next_byte_);
  if (needed > kStringBlockSize) {
    std::fprintf(stderr, "ixmerge: Huge string `%.*s...' will be truncated!\n",
                 static_cast<int>(std::min<std::size_t>(text.size(), 20)), text.data());
    text = text.substr(0, kStringBlockSize - 1);
    needed = kStringBlockSize;
    fits = false;
  }
  // The room rule leaves the last byte of a block unused unless one string
  // fills a whole fresh block.
  if (!fits) {
    void* block = take_block(false);
    next_byte_ = static_cast<char*>(block);
    block_end_ = next_byte_ + kStringBlockSize;
  }
  char* copy = next_byte_;
  if (!text.empty())
    std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  next_byte_ += needed;
  return copy;
}

Node* EntryStore::new_node() {
  if (next_node_ == nodes_end_) {
    void* block = take_block(true);
    next_node_ = static_cast<Node*>(block);
    nodes_end_ = next_node_ + kNodesPerBlock;
  }
  return next_node_++;
}

int compare_entries(const Node* a, const Node* b) {
  const auto* s = reinterpret_cast<const unsigned char*>(a->key + 3);
  const auto* t = reinterpret_cast<const unsigned char*>(b->key + 3);
  std::size_t i = 0;
  for (; s[i] != 0 && t[i] != 0; ++i) {
    if (collation_weight[s[i]] != collation_weight[t[i]])
      return collation_weight[s[i]] - collation_weight[t[i]];
  }
  // The text that ends first sorts first, whatever the other one holds.
  if (s[i] != t[i])
    return s[i] == 0 ? -1 : 1;
  for (i = 0; s[i] != 0; ++i) {
    if (s[i] != t[i])
      return s[i] - t[i];
  }
  auto prefix = [](const Node* n, int at) {
    return static_cast<int>(static_cast<signed char>(n->key[at]));
  };
  if (prefix(a, 0) != prefix(b, 0))
    return prefix(a, 0) - prefix(b, 0);
  return prefix(a, 1) - prefix(b, 1);
}

void join_entries(Node* p, Node* q) {
  Node* first_of_q = q->refs;
  while (first_of_q->prev != nullptr)
    first_of_q = first_of_q->prev;
  first_of_q->prev = p->refs;
  p->refs = q->refs;
}

EntryList::EntryList() {
  header.key = "  {";
  header.next = &header;
  end_marker.key = "  {\x80}";
}

namespace {

// Scans a run of ascending entries from `x`, joining every entry into an
// equal one before it, and returns its last entry. A run ends at the header
// at the latest, which collates before every entry.
Node* scan_run(Node* x, const Node* header) {
  for (;;) {
    Node* y = x->next;
    if (y == header)
      return x;
    int order = compare_entries(x, y);
    if (order > 0)
      return x;
    if (order == 0) {
      join_entries(x, y);
      x->next = y->next;
    } else {
      x = y;
    }
  }
}

}  // namespace

// A natural two-way merge sort in passes. Each run is a stretch of
// consecutive entries and the first run of a pair precedes the second, so
// every join keeps the earlier entry: the references of an entry stay in
// the order of the command line and, within a file, of its lines.
void sort_entries(EntryList& list) {
  Node* const header = &list.header;
  Node* const end = &list.end_marker;
  bool merged = true;
  while (merged) {
    merged = false;
    Node* tail = header;
    Node* current = header->next;
    while (current != header) {
      Node* first_last = scan_run(current, header);
      Node* second = first_last->next;
      if (second == header)
        break;
      merged = true;
      first_last->next = end;
      Node* second_last = scan_run(second, header);
      Node* rest = second_last->next;
      second_last->next = end;

      // The end of a run is told by the end marker's identity, so no key,
      // whatever bytes it holds, can be taken for it.
      Node* x = current;
      Node* y = second;
      while (x != end || y != end) {
        int order = x == end ? 1 : y == end ? -1 : compare_entries(x, y);
        if (order > 0) {
          tail->next = y;
          tail = y;
          y = y->next;
        } else if (order < 0) {
          tail->next = x;
          tail = x;
          x = x->next;
        } else {
          join_entries(x, y);
          y = y->next;
        }
      }
      tail->next = rest;
      current = rest;
    }
  }
}

namespace {

// An entry with what decides its place, packed into numbers so that most
// comparisons read neither the entry nor its key:
// - head: the first 18 characters of the key text, 7 bits each (the weight
//   plus one, 0 past the end of the text), 9 characters to each word. The
//   text that ends first gets the smaller number, as in compare_entries,
//   even against a character of weight 0.
// - tie, for a short key (text of at most 17 characters, so that its end is
//   in the head, none of weight 0), where equal heads mean texts that differ
//   at most in case: a flag bit, one bit a character (0 for upper case),
//   the two prefix characters as signed bytes, then the entry's position in
//   the list. So equal heads are ordered by codes, then prefix, as
//   compare_entries orders them, and equal keys by position.
// - For a long key, tie holds only the position; equal heads are left to
//   compare_entries.
struct SortItem {
  std::uint64_t head[2];
  std::uint64_t tie;
  Node* entry;
};

constexpr int kCharsPerHead = 9;
constexpr std::size_t kLookahead = 8;
constexpr int kPositionBits = 29;
constexpr std::uint64_t kPositionMask = (std::uint64_t{1} << kPositionBits) - 1;

// The array of a million entries spans 8000 pages: like the store's chunks,
// it is asked to be backed by huge pages, over the whole pages it covers.
void ask_for_huge_pages(void* start, std::size_t bytes) {
  // NOLINTBEGIN(performance-no-int-to-ptr): page bounds are reckoned as numbers
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes) / page * page;
  if (first < end)
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  // NOLINTEND(performance-no-int-to-ptr)
}

bool is_short(const SortItem& item) { return (item.tie >> 63) != 0; }

SortItem sort_item(Node* entry, std::uint64_t position) {
  SortItem item{{0, 0}, 0, entry};
  const auto* text = reinterpret_cast<const unsigned char*>(entry->key + 3);
  std::uint64_t cases = 0;
  std::size_t length = 0;
  bool exact = true;
  for (std::uint64_t& head : item.head) {
    for (int i = 0; i < kCharsPerHead; ++i) {
      head <<= 7;
      cases <<= 1;
      if (*text == 0)
        continue;
      unsigned char c = *text++;
      ++length;
      head |= collation_weight[c] + 1u;
      cases |= c >= 'a' && c <= 'z';
      exact = exact && collation_weight[c] != 0;
    }
  }
  exact = exact && length < 2 * kCharsPerHead;
  auto signed_order = [](char c) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(c) ^ 0x80);
  };
  if (exact)
    item.tie = std::uint64_t{1} << 63 | cases << 45 |
               signed_order(entry->key[0]) << (kPositionBits + 8) |
               signed_order(entry->key[1]) << kPositionBits;
  item.tie |= position;
  return item;
}

bool collates_before(const SortItem& a, const SortItem& b) {
  if (a.head[0] != b.head[0])
    return a.head[0] < b.head[0];
  if (a.head[1] != b.head[1])
    return a.head[1] < b.head[1];
  // Equal heads: both keys are short or both are long.
  if (!is_short(a)) {
    int order = compare_entries(a.entry, b.entry);
    if (order != 0)
      return order < 0;
  }
  return a.tie < b.tie;
}

bool same_key(const SortItem& a, const SortItem& b) {
  if (a.head[0] != b.head[0] || a.head[1] != b.head[1])
    return false;
  if (is_short(a))
    return (a.tie >> kPositionBits) == (b.tie >> kPositionBits);
  return compare_entries(a.entry, b.entry) == 0;
}

}  // namespace

// Every item differs in its position, so any sort gives the one order of
// the merge sort: entries with equal keys stay in list order, and joining
// each into the first of its kind keeps the references in the order read.
bool sort_entries_by_key(EntryList& list) {
  Node* const header = &list.header;
  std::vector<SortItem> items;
  try {
    std::size_t count = 0;
    for (Node* e = header->next; e != header; e = e->next)
      ++count;
    if (count > kPositionMask)
      return false;
    items.reserve(count);
    ask_for_huge_pages(items.data(), count * sizeof(SortItem));
    for (Node* e = header->next; e != header; e = e->next)
      items.push_back(sort_item(e, items.size()));
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::sort(items.begin(), items.end(), collates_before);
  Node* tail = header;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The entries lie scattered in memory: ask early for a later entry and,
    // once it is there, for its references, which a join reads.
    if (i + kLookahead < items.size())
      __builtin_prefetch(items[i + kLookahead].entry);
    if (i + kLookahead / 2 < items.size())
      __builtin_prefetch(items[i + kLookahead / 2].entry->refs);
    if (i > 0 && same_key(items[i - 1], items[i])) {
      join_entries(tail, items[i].entry);
    } else {
      tail->next = items[i].entry;
      tail = items[i].entry;
    }
  }
  tail->next = header;
  return true;
}
