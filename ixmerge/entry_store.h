// The memory and ordering core of the index merger: a string store and a
// node pool that keep everything read until the end of the run, the
// collating order of index entries, and the merge sort that brings the entry
// list into that order with equal entries joined.
#pragma once

#include <array>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <vector>

// A node is either an entry of the entry list or one line of an entry's
// references; the three fields mean different things in the two roles.
struct Node {
  union {
    const char* key;    // entry: two prefix characters, "{", the entry text
    const char* title;  // reference: the title of the program whose group
                        // of references begins here; null on a continuation
  };
  union {
    Node* refs;        // entry: its last line of references
    const char* text;  // reference: the text of one line of references
  };
  union {
    Node* next;  // entry: the next entry of the circular list
    Node* prev;  // reference: the line before it; null at the first
  };
};

inline constexpr std::size_t kStringBlockSize = 8192;
inline constexpr std::size_t kNodesPerBlock = 340;

// No memory left: "Not enough room for strings!" and status 255, or, for
// the node pool, "Not enough room for nodes!" and status 254. What was
// written before stays written.
[[noreturn]] void no_room_for_strings();
[[noreturn]] void no_room_for_nodes();

// Strings are packed into 8192-byte blocks and nodes come 340 to a block, so
// that a run of a million entries makes a few thousand block requests, not
// millions. Nothing handed out is moved or reused while the store lives.
// Running out of memory ends the process (status 255 for strings, 254 for
// nodes) after a message on standard error.
class EntryStore {
 public:
  using TakeBytes = void* (*)(std::size_t size);
  using TakeZeroed = void* (*)(std::size_t count, std::size_t size);

  // Blocks are cut from chunks of fresh memory (see take_block). Tests put
  // other sources in, malloc and calloc or failing ones, that hand out one
  // block a call.
  EntryStore() = default;
  EntryStore(TakeBytes take_bytes, TakeZeroed take_zeroed)
      : take_bytes_(take_bytes), take_zeroed_(take_zeroed) {}
  ~EntryStore();
  EntryStore(const EntryStore&) = delete;
  EntryStore& operator=(const EntryStore&) = delete;

  // A NUL-terminated copy of `text`, placed after the previous one. A text
  // of 8192 characters or more is stored as its first 8191, with a warning.
  const char* store_string(std::string_view text);
  // A node with all three fields null.
  Node* new_node();

 private:
  struct Chunk {
    void* start;
    std::size_t size;
  };
  void* take_block(bool for_nodes);
  void* cut_block();

  TakeBytes take_bytes_ = nullptr;
  TakeZeroed take_zeroed_ = nullptr;
  char* next_byte_ = nullptr;
  char* block_end_ = nullptr;
  Node* next_node_ = nullptr;
  Node* nodes_end_ = nullptr;
  char* chunk_next_ = nullptr;
  char* chunk_end_ = nullptr;
  std::vector<void*> blocks_;  // every block from the given sources
  std::vector<Chunk> chunks_;  // every chunk blocks were cut from
};

// One weight per byte value. Case is ignored; the closing brace weighs least
// of all characters, so an entry sorts before the entries it is a prefix of.
using CollationTable = std::array<unsigned char, 256>;

constexpr CollationTable init_collation() {
  // The collating sequence: position k (from 1) gets weight k.
  constexpr std::string_view sequence =
      "} "
      "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
      "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"
      "!\"#$%&'()*+,-./"
      ":;<=>?@"
      "[\\]^`"
      "{|~_"
      "abcdefghijklmnopqrstuvwxyz"
      "0123456789";
  static_assert(sequence.size() == 100);
  CollationTable weight{};
  for (std::size_t k = 0; k < sequence.size(); ++k)
    weight[static_cast<unsigned char>(sequence[k])] = static_cast<unsigned char>(k + 1);
  for (int upper = 'A'; upper <= 'Z'; ++upper)
    weight[upper] = weight[upper - 'A' + 'a'];
  // The end marker's first byte outweighs every character of the sequence.
  weight[0x80] = sequence.size() + 1;
  return weight;
}

inline constexpr CollationTable collation_weight = init_collation();

// Negative when a collates before b, 0 when their keys are identical,
// positive otherwise: by weights, then by byte codes, then by the prefix.
int compare_entries(const Node* a, const Node* b);

// p stood before q in the list and their keys are equal: p takes q's
// references behind its own. The caller unlinks q.
void join_entries(Node* p, Node* q);

// The circular entry list, closed by a header whose key text is empty and so
// collates before every entry. The end marker ends a run during the sort.
struct EntryList {
  EntryList();
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;

  // Appends an entry behind the last one.
  void append(Node* entry) {
    tail->next = entry;
    tail = entry;
  }
  // Links the last entry back to the header, once reading is done.
  void close() { tail->next = &header; }

  Node header{};
  Node end_marker{};
  Node* tail = &header;
};

// Sorts the closed list in place into ascending collating order, joining
// entries with equal keys so that each entry's references keep the order in
// which they were read. A natural merge sort of the list, comparing keys
// afresh at every step: the reference that sort_entries_by_key must match.
void sort_entries(EntryList& list);

// The same result as sort_entries, node for node, found faster: each entry's
// first characters are turned into collation numbers once, and an array of
// entries is sorted by them, keys being compared in full only where those
// numbers agree. Takes memory for one array element per entry while it runs;
// returns false, with the list untouched, when that memory is not there.
bool sort_entries_by_key(EntryList& list);
