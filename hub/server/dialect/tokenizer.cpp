// tokenizer.cpp - splits a dialect statement into tokens.
//
// Names are upper-cased (the dialect is case-insensitive); string literals
// keep their bytes exactly, trailing blanks included, because the AT node
// and CHAR comparisons decide about blanks later.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "syntax.h"

namespace hub::dialect {
namespace {

// Plain ASCII ranges, so the result does not depend on the locale, and a byte above 0x7F belongs
// to no class: outside a literal it becomes a Bad token.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isNameStart(char c) { return isLetter(c) || c == '_' || c == '$' || c == '#' || c == '@'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The digit's value, or -1 for any other character; 0 is a real digit, so callers test for >= 0.
int hexDigit(char c) {
  if (isDigit(c)) return c - '0';
  c = upper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One forward pass: run() skips blanks, next() picks a reader by the first character, and a reader
// that succeeds leaves pos_ just past its token. The tokens own their text, but the lexer only
// views the statement, which must outlive it.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  std::vector<Token> run() {
    std::vector<Token> out;
    out.reserve(text_.size() / 8 + 2);  // about one token per 8 bytes in the views' statements
    for (;;) {
      while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
      Token t = next();
      bool last = t.kind == Tok::End || t.kind == Tok::Bad;
      // The closing End or Bad token is stored too, so the list is never empty; the parser's
      // toks_.back() and its unchecked toks_[pos_] rest on that.
      out.push_back(std::move(t));
      if (last) return out;
    }
  }

 private:
  // REQUIRES: pos_ is on a non-blank character or at the end.
  Token next() {
    Token t;
    // Taken before a reader moves pos_, so a fault is reported where its token starts: 12AB at
    // offset 7 is reported at 7, not at the A.
    t.offset = static_cast<int>(pos_);
    if (pos_ >= text_.size()) return t;  // End
    char c = text_[pos_];
    if (isNameStart(c)) return name(t);
    if (isDigit(c)) return number(t);
    if (c == '\'' || c == '"') return quoted(t, c);
    ++pos_;
    switch (c) {
      case ',':
        t.kind = Tok::Comma;
        return t;
      case '.':
        t.kind = Tok::Dot;
        return t;
      case '(':
        t.kind = Tok::LParen;
        return t;
      case ')':
        t.kind = Tok::RParen;
        return t;
      case ';':
        t.kind = Tok::Semicolon;
        return t;
      case '*':
        t.kind = Tok::Star;
        return t;
      case '=':
        t.kind = Tok::Eq;
        return t;
      // The longest operator wins. A blank splits it: "< =" gives Lt and Eq, which the parser
      // refuses.
      case '<':
        t.kind = Tok::Lt;
        if (pos_ < text_.size() && text_[pos_] == '=') {
          t.kind = Tok::Le;
          ++pos_;
        } else if (pos_ < text_.size() && text_[pos_] == '>') {
          t.kind = Tok::Ne;
          ++pos_;
        }
        return t;
      case '>':
        t.kind = Tok::Gt;
        if (pos_ < text_.size() && text_[pos_] == '=') {
          t.kind = Tok::Ge;
          ++pos_;
        }
        return t;
      default:
        break;
    }
    return bad(t, "unexpected character");
  }

  Token name(Token& t) {
    const size_t start = pos_;
    while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
    t.text.assign(text_.substr(start, pos_ - start));
    // The parser compares keywords with upper-case words byte for byte, so this is what makes
    // select and SELECT the same.
    for (char& c : t.text) c = upper(c);
    t.kind = Tok::Name;
    return t;
  }

  // Decimal digits, or 0X followed by hexadecimal digits.  A number run into
  // a name (12AB, 0XG1) is malformed rather than two tokens.
  Token number(Token& t) {
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    uint64_t v = 0;
    bool overflow = false;
    if (text_[pos_] == '0' && pos_ + 1 < text_.size() && upper(text_[pos_ + 1]) == 'X') {
      pos_ += 2;
      size_t first = pos_;
      while (pos_ < text_.size() && hexDigit(text_[pos_]) >= 0) {
        // Tested before the shift, which would otherwise lose the high bits: a v above kMax >> 4
        // needs more than 63 bits once it has another digit.
        if (v > (kMax >> 4)) overflow = true;
        v = (v << 4) | static_cast<uint64_t>(hexDigit(text_[pos_++]));
      }
      if (pos_ == first) return bad(t, "hexadecimal integer without digits");
    } else {
      while (pos_ < text_.size() && isDigit(text_[pos_])) {
        uint64_t d = static_cast<uint64_t>(text_[pos_++] - '0');
        // Rearranged from v * 10 + d > kMax so that the test itself cannot wrap. With v =
        // 922337203685477580, d = 7 still fits and d = 8 does not.
        if (v > (kMax - d) / 10) overflow = true;
        v = v * 10 + d;
      }
    }
    if (pos_ < text_.size() && isNameChar(text_[pos_])) return bad(t, "malformed number");
    if (overflow || v > kMax) return bad(t, "integer out of range");
    t.kind = Tok::Integer;
    t.value = static_cast<int64_t>(v);
    return t;
  }

  Token quoted(Token& t, char quote) {
    const char* why = nullptr;
    size_t end = scanQuoted(text_, pos_, &t.text, &why);
    if (end == std::string_view::npos) {
      // There is no end to resume from. bad() then replaces the partial value in t.text with the
      // reason.
      pos_ = text_.size();
      return bad(t, why);
    }
    pos_ = end;
    t.kind = quote == '\'' ? Tok::String : Tok::QuotedString;
    return t;
  }

  Token bad(Token& t, const char* why) {
    t.kind = Tok::Bad;
    t.text = why;
    return t;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<Token> tokenize(std::string_view text) { return Lexer(text).run(); }

// REQUIRES: text[at] is a quote. The other kind of quote is an ordinary byte inside the literal.
// On failure `value` may already hold part of the text.
size_t scanQuoted(std::string_view text, size_t at, std::string* value, const char** why) {
  const char quote = text[at];
  size_t pos = at + 1;
  for (;;) {
    // The run up to the next quote or NUL goes in whole.
    size_t end = pos;
    while (end < text.size() && text[end] != quote && text[end] != '\0') ++end;
    value->append(text.substr(pos, end - pos));
    pos = end;
    if (pos >= text.size()) {
      *why = "unterminated string";
      return std::string_view::npos;
    }
    // Steps past the quote or the NUL alike, so that below pos is the character after a quote.
    if (text[pos++] == '\0') {
      *why = "NUL character in string";
      return std::string_view::npos;
    }
    // For 'it''s' at 0, the quote at 3 is followed by one at 4: a single quote is added and the
    // scan resumes at 5. The quote at 6 has none behind it, so 7 is returned with the value it's.
    if (pos < text.size() && text[pos] == quote) {
      value->push_back(quote);
      ++pos;
      continue;
    }
    return pos;
  }
}

std::string trimmedNode(std::string value) {
  // The explicit view selects the other overload; passing the string itself would call this
  // function again without end.
  value.resize(trimmedNode(std::string_view(value)).size());
  return value;
}

// Only spaces count as blanks here, not tabs. An empty or all-blank value gives an empty view; the
// result points into the caller's characters.
std::string_view trimmedNode(std::string_view value) {
  const size_t end = value.find_last_not_of(' ');
  return value.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

const char* tokenName(Tok kind) {
  switch (kind) {
    case Tok::Name:
      return "name";
    case Tok::String:
      return "string";
    case Tok::QuotedString:
      return "quoted string";
    case Tok::Integer:
      return "integer";
    case Tok::Comma:
      return "','";
    case Tok::Dot:
      return "'.'";
    case Tok::LParen:
      return "'('";
    case Tok::RParen:
      return "')'";
    case Tok::Semicolon:
      return "';'";
    case Tok::Star:
      return "'*'";
    case Tok::Eq:
      return "'='";
    case Tok::Ne:
      return "'<>'";
    case Tok::Lt:
      return "'<'";
    case Tok::Le:
      return "'<='";
    case Tok::Gt:
      return "'>'";
    case Tok::Ge:
      return "'>='";
    case Tok::End:
      return "end of statement";
    case Tok::Bad:
      return "malformed text";
  }
  return "?";
}

}  // namespace hub::dialect
