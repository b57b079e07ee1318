# Writes hub/web/page.html into a C++ source as one string.
file(READ ${IN} _text)
string(FIND "${_text}" ")HUBPAGE\"" _clash)
if(NOT _clash EQUAL -1)
  message(FATAL_ERROR "page.html holds the raw string's delimiter")
endif()
file(WRITE ${OUT} "// Generated from hub/web/page.html.\nnamespace hub::web {\nconst char* pageText() {\n  return R\"HUBPAGE(${_text})HUBPAGE\";\n}\n}  // namespace hub::web\n")
