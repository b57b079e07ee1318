// line_editing.h - libedit, opened when the prompt first needs it: a run
// that never shows a prompt (a statement given on the command line, a
// script) does not load it and the libraries it needs.
#pragma once

#include <histedit.h>

namespace hubsql {

// The libedit functions the prompt calls.
struct LineEditing {
  decltype(&::history_init) history_init;
  decltype(&::history) history;
  decltype(&::history_end) history_end;
  decltype(&::el_init) el_init;
  decltype(&::el_end) el_end;
  decltype(&::el_set) el_set;
  decltype(&::el_wset) el_wset;
  decltype(&::el_get) el_get;
  decltype(&::el_source) el_source;
  decltype(&::el_gets) el_gets;
  decltype(&::el_line) el_line;
  decltype(&::el_deletestr) el_deletestr;
  decltype(&::el_insertstr) el_insertstr;
};

// The library's functions, opened once; null when it cannot be opened (the
// prompt then reads plain lines).
const LineEditing* lineEditing();

}  // namespace hubsql
