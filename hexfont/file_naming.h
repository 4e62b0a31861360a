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
