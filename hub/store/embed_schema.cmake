# Writes hub/schema.sql into a C++ source as one string.
file(READ ${IN} _text)
file(WRITE ${OUT} "// Generated from hub/schema.sql.\nnamespace hub::server {\nconst char* hubSchemaText() {\n  return R\"HUBSCHEMA(${_text})HUBSCHEMA\";\n}\n}  // namespace hub::server\n")
