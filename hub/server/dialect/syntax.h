// syntax.h - private to the dialect: tokens, the statement tree and the
// routines that make them.  Grouped by the file that defines them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialect.h"

namespace hub::dialect {

// ---- tokenizer.cpp --------------------------------------------------------

enum class Tok {
  Name,          // identifier or keyword, upper-cased in `text`
  String,        // '...' with '' for a quote; `text` holds the value
  QuotedString,  // "..." with "" for a quote; `text` holds the value
  Integer,       // decimal or 0X hexadecimal; `value`
  Comma,
  Dot,
  LParen,
  RParen,
  Semicolon,
  Star,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  End,  // end of the text
  Bad,  // malformed text; `text` says why
};

struct Token {
  Tok kind = Tok::End;
  int offset = 0;  // byte offset of the token's first character
  std::string text;
  int64_t value = 0;
};

// Splits `text` into tokens.  The list always ends with exactly one End or
// Bad token; nothing is read behind a Bad one, so the parser reports the
// earliest fault whether it is lexical or grammatical.
std::vector<Token> tokenize(std::string_view text);

// The token kind as the parser names it in "expected ..." messages.
const char* tokenName(Tok kind);

// The literal whose opening quote (' or ") is text[at], as the tokenizer
// reads it: the quote doubled stands for itself.  Appends its value to
// `value` and returns the index past its closing quote; on a malformed
// literal returns npos with `why` saying what is wrong.
size_t scanQuoted(std::string_view text, size_t at, std::string* value, const char** why);

// A node name as the AT clause takes it: without its trailing blanks.
std::string trimmedNode(std::string value);
std::string_view trimmedNode(std::string_view value);

// ---- parser.cpp -----------------------------------------------------------

// table.column as written; both parts upper case.
struct ColumnRef {
  std::string table;
  std::string column;
  int offset = 0;
};

// owner.table as written; both parts upper case.
struct TableRef {
  std::string owner;
  std::string name;
  int offset = 0;
};

enum class CmpOp { Eq, Ne, Lt, Le, Gt, Ge };

struct Operand {
  enum class Kind { Column, Substr, String, Integer };
  Kind kind = Kind::Integer;
  ColumnRef column;    // Column, Substr
  int64_t start = 0;   // Substr
  int64_t length = 0;  // Substr
  std::string text;    // String
  int64_t value = 0;   // Integer
  int offset = 0;
};

struct Expr {
  enum class Kind { Or, And, Compare, Like, Option };
  Kind kind = Kind::Option;
  std::vector<Expr> terms;  // Or, And: two or more
  CmpOp op = CmpOp::Eq;     // Compare
  Operand lhs;              // Compare, Like
  Operand rhs;              // Compare
  std::string pattern;      // Like, as written (`*` = any characters)
  RequestOption option;     // Option
  int offset = 0;
};

struct OrderTerm {
  ColumnRef column;
  bool descending = false;
};

struct Statement {
  bool selectAll = false;         // SELECT *
  std::vector<ColumnRef> select;  // empty when selectAll
  std::vector<TableRef> from;     // one or more
  bool hasAt = false;
  std::string atNode;                  // trailing blanks removed
  int atNodeBegin = 0, atNodeEnd = 0;  // the node's literal in the text, quotes included
  std::optional<Expr> where;
  std::vector<OrderTerm> orderBy;
};

// Parses one statement.  On failure the Error is of kind Syntax with the
// offset of the offending token.
Error parse(std::string_view text, Statement* out);

// "syntax error at offset N: <what>"
Error syntaxError(int offset, const std::string& what);

}  // namespace hub::dialect
