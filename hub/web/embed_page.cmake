# Writes hub/web/page.html (or IN) into a C++ source as one string, the
# function NAME (default pageText) returning it.
if(NOT NAME)
  set(NAME pageText)
endif()
file(READ ${IN} _text)
string(FIND "${_text}" ")HUBPAGE\"" _clash)
if(NOT _clash EQUAL -1)
  message(FATAL_ERROR "page.html holds the raw string's delimiter")
endif()
file(WRITE ${OUT} "// Generated from ${IN}.\nnamespace hub::web {\nconst char* ${NAME}() {\n  return R\"HUBPAGE(${_text})HUBPAGE\";\n}\n}  // namespace hub::web\n")
