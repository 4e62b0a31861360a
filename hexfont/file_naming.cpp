#include "file_naming.h"

#include <cstdlib>
#include <cstring>

#include "report.h"

std::string_view find_extension(std::string_view name) {
  std::size_t slash = name.rfind('/');
  std::size_t component = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = name.find('.', component);
  return name.substr(dot == std::string_view::npos ? name.size() : dot);
}

const char* replace_extension(const char* name, std::string_view extension) {
  std::string_view whole(name);
  std::string_view old_extension = find_extension(whole);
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
