// line_editing.cpp - opening libedit by its soname (HUBSQL_LIBEDIT_SONAME,
// from the build) and finding its functions.
#include "line_editing.h"

#include <dlfcn.h>

namespace hubsql {
namespace {

// The field's own type tells the compiler which signature to cast dlsym's untyped address to. A
// name the library lacks leaves null there and gives false.
template <typename Fn>
bool find(void* library, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(dlsym(library, name));
  return *out != nullptr;
}

bool open(LineEditing* e) {
  void* lib = dlopen(HUBSQL_LIBEDIT_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  bool all = find(lib, "history_init", &e->history_init) && find(lib, "history", &e->history) &&
             find(lib, "history_end", &e->history_end) && find(lib, "el_init", &e->el_init) &&
             find(lib, "el_end", &e->el_end) && find(lib, "el_set", &e->el_set) && find(lib, "el_wset", &e->el_wset) &&
             find(lib, "el_get", &e->el_get) && find(lib, "el_source", &e->el_source) &&
             find(lib, "el_gets", &e->el_gets) && find(lib, "el_line", &e->el_line) &&
             find(lib, "el_deletestr", &e->el_deletestr) && find(lib, "el_insertstr", &e->el_insertstr);
  // The chain above stops at the first name not found, leaving later fields null. After success
  // the library stays open, because the pointers lead into it.
  if (!all) dlclose(lib);
  return all;
}

}  // namespace

const LineEditing* lineEditing() {
  static LineEditing functions{};
  // Initialised once, even with several threads calling, so a failed open is remembered too.
  static const bool opened = open(&functions);
  return opened ? &functions : nullptr;
}

}  // namespace hubsql
