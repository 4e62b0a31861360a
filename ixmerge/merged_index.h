// Reading the title and the index file of each program, and writing the
// merged index as TeX source. Problems with the input are reported on
// standard error and the run goes on.
#pragma once

#include <cstdio>
#include <string>

#include "entry_store.h"

// How the search for a title ended; a failed read comes with its reason.
struct TitleSearch {
  enum Outcome { found, missing, read_failed } outcome;
  int read_error = 0;
};

// Reads lines of `tex` up to the first one that begins with "\def\title{"
// and sets `title` to the text after it, up to the first "}" or the end of
// the line (newline included). Reads nothing after that line.
TitleSearch read_title(std::FILE* tex, std::string& title);

// Reads every entry of the index file `index` and appends it to `list`, its
// references introduced by `title`. Messages name the file `index_name`; a
// malformed entry ends the reading of the file, keeping the entries before,
// and so does a failed read, which is reported and makes it return false.
bool read_entries(std::FILE* index, const char* index_name, const char* title, EntryStore& store,
                  EntryList& list);

// One program named on the command line by its TeX file: the title from
// that file, the entries from the index file beside it (the name with its
// last three characters replaced by "idx"). False when a read failed, so
// that the merged index lacks part of that program.
bool read_index_file(const char* tex_name, EntryStore& store, EntryList& list);

// Writes the sorted list as TeX source: each entry once, with the reference
// groups of every program that cites it. Reverses the reference chains.
// Stops at the first entry after a failed write and returns false; true
// when every write so far succeeded (what is still buffered may yet fail).
bool write_merged_index(EntryList& list, std::FILE* out);
