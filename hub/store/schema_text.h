// schema_text.h - the hub schema (hub/schema.sql), compiled into the program.
#pragma once

namespace hub::server {

// The text of hub/schema.sql as it was when the program was built.
const char* hubSchemaText();

}  // namespace hub::server
