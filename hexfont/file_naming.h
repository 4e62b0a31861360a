// The output name that the converter derives from its input name.
#pragma once

#include <string_view>

// The extension of the last path component of `name`: from the first dot of
// that component (a leading dot included) to the end, or the empty tail of
// `name` when the component has no dot. A view into `name`, not a copy.
std::string_view find_extension(std::string_view name);

// `name` with its extension replaced by `extension`, directory part kept.
// When the extension already equals `extension`, returns `name` itself;
// otherwise a new string from malloc that the caller keeps until exit. Ends
// the process with "Out of memory" when that allocation fails.
const char* replace_extension(const char* name, std::string_view extension);

// The standard descriptor (0, 1 or 2) that `name` leads to through the
// links into the process's own descriptor folder, as /dev/stdout, /dev/fd/1
// and /proc/self/fd/1 do, or a link to one of those; -1 for any other name.
// Opening such a name opens anew whatever the descriptor holds.
int standard_descriptor_named(const char* name);
