// option_names.cpp - which of a table's options a command line may give.
#include "option_names.h"

namespace hub::cli {
namespace {

// Whether `each` holds for one of the names of `names` ("-c,--command").
template <class Each>
bool anyName(std::string_view names, Each each) {
  for (size_t from = 0; from <= names.size();) {
    size_t comma = names.find(',', from);
    if (comma == std::string_view::npos) comma = names.size();
    if (each(names.substr(from, comma - from))) return true;
    from = comma + 1;
  }
  return false;
}

}  // namespace

bool namesHold(std::string_view names, std::string_view name) {
  return anyName(names, [&](std::string_view n) { return n == name; });
}

bool namedIn(std::string_view names, std::span<const char* const> args) {
  if (names.empty() || names[0] != '-') return true;  // a positional
  return anyName(names, [&](std::string_view name) {
    for (std::string_view arg : args) {
      if (name.size() > 2 && name[1] == '-') {
        if (arg.substr(0, name.size()) == name && (arg.size() == name.size() || arg[name.size()] == '=')) return true;
      } else if (name.size() == 2 && arg.size() > 1 && arg[0] == '-' && arg[1] != '-' &&
                 arg.find(name[1], 1) != std::string_view::npos) {
        return true;
      }
    }
    return false;
  });
}

}  // namespace hub::cli
