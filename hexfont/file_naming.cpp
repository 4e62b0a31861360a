/*
 * Derives output file names by swapping the extension of an input name, and tells whether a path
 * names the process's own standard input, output or error. The second check resolves the path's
 * folder and follows links one hop at a time until it meets the descriptor folder or a non-link.
 */
#include "file_naming.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "report.h"

// The extension runs from the first dot of the last path component, so "dir.x/font.tar.pfb" gives
// ".tar.pfb" and a name without a dot gives an empty view at its end.
std::string_view find_extension(std::string_view name) {
  std::size_t slash = name.rfind('/');
  std::size_t component = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = name.find('.', component);
  return name.substr(dot == std::string_view::npos ? name.size() : dot);
}

const char* replace_extension(const char* name, std::string_view extension) {
  std::string_view whole(name);
  std::string_view old_extension = find_extension(whole);
  // The unchanged name is handed back itself, so the result is a new allocation only when the
  // extension differs.
  if (old_extension == extension)
    return name;
  std::size_t stem_length = whole.size() - old_extension.size();
  char* result = static_cast<char*>(std::malloc(stem_length + extension.size() + 1));
  if (result == nullptr)
    report_fatal("Out of memory\n");
  std::memcpy(result, name, stem_length);
  std::memcpy(result + stem_length, extension.data(), extension.size());
  result[stem_length + extension.size()] = '\0';
  return result;
}

namespace {

// The name of a folder with every link and dot resolved; empty when it has
// none.
std::string real_folder(const std::string& name) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(name.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

}  // namespace

// Returns 0, 1 or 2 for such a name, or -1 otherwise. For example, "/dev/stdout" linking to
// "/proc/self/fd/1" gives 1 on the second hop, since both folders resolve alike.
int standard_descriptor_named(const char* name) {
  // The process's descriptor folder, through either of its names.
  const std::string own_folders[] = {real_folder("/proc/self/fd"),
                                     real_folder("/proc/thread-self/fd")};
  std::string path = name;
  // Link by link, as far as the system itself follows links.
  for (int hop = 0; hop < 40; ++hop) {
    std::size_t slash = path.rfind('/');
    std::string folder = real_folder(slash == std::string::npos ? "."
                                     : slash == 0               ? "/"
                                                                : path.substr(0, slash));
    std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (folder.empty())
      return -1;
    if ((folder == own_folders[0] || folder == own_folders[1]) &&
        (last == "0" || last == "1" || last == "2"))
      return last[0] - '0';
    char target[PATH_MAX];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    // A name that is not a link, or a target that fills the buffer and may be cut, ends the
    // search.
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target)
      return -1;
    path.assign(target, static_cast<std::size_t>(length));
    // A relative target is read from the link's own folder, so it is joined to that resolved
    // folder.
    if (path[0] != '/')
      path.insert(0, folder + '/');
  }
  return -1;
}
