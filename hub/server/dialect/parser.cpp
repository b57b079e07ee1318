// parser.cpp - recursive-descent parser of the dialect.
//
//   statement := SELECT select-list FROM table {, table} [AT ( string )]
//                [WHERE expr] [ORDER BY column [ASC|DESC] {, ...}] [;]
//   select-list := * | column {, column}
//   table    := name . name                      (owner.table)
//   column   := name . name                      (table.column)
//   expr     := and {OR and}
//   and      := primary {AND primary}
//   primary  := ( expr )
//             | SYSTEM . PARMA ( string , string , integer )
//             | operand LIKE string
//             | operand (= | <> | < | <= | > | >=) operand
//   operand  := column | SUBSTR ( column , integer , integer )
//             | string | integer
//
// Strings are '...' or "..." alike.  Only names are checked here; whether a
// table or column exists is the translator's business.
#include <string>
#include <string_view>
#include <vector>

#include "syntax.h"

namespace hub::dialect {

Error syntaxError(int offset, const std::string& what) {
  Error e;
  e.kind = ErrorKind::Syntax;
  e.offset = offset;
  e.message = "syntax error at offset " + std::to_string(offset) + ": " + what;
  return e;
}

namespace {

// Words that begin or join clauses; they are no table or column names, so
// that a missing name is reported where it is missing.
bool isReserved(const std::string& word) {
  static constexpr std::string_view kWords[] = {"SELECT", "FROM", "AT",  "WHERE", "ORDER", "BY",
                                                "ASC",    "DESC", "AND", "OR",    "LIKE"};
  for (std::string_view w : kWords)
    if (word == w) return true;
  return false;
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : toks_(std::move(tokens)) {}

  Error statement(Statement* st) {
    if (!keyword("SELECT") || !selectList(st) || !keyword("FROM") || !tableList(st)) return err_;
    if (isKeyword("AT") && !atClause(st)) return err_;
    if (isKeyword("WHERE")) {
      advance();
      Expr e;
      if (!orExpr(&e)) return err_;
      st->where = std::move(e);
    }
    if (isKeyword("ORDER") && !orderBy(st)) return err_;
    if (cur().kind == Tok::Semicolon) advance();
    if (cur().kind != Tok::End) {
      fail("expected end of statement");
      return err_;
    }
    return Error{};
  }

 private:
  const Token& cur() const { return toks_[pos_]; }
  const Token& peek(size_t k) const {
    size_t i = pos_ + k;
    return i < toks_.size() ? toks_[i] : toks_.back();
  }
  void advance() {
    if (toks_[pos_].kind != Tok::End && toks_[pos_].kind != Tok::Bad) ++pos_;
  }
  // The current token's text, moved out, and the next token.  REQUIRES: the
  // current token is a name or a string (never End or Bad): the parser never
  // looks back at a token it has passed.
  std::string take() {
    std::string text = std::move(toks_[pos_].text);
    ++pos_;
    return text;
  }

  // Records the first fault.  A malformed token reports itself, whatever the
  // parser was looking for there.
  bool fail(const std::string& what) {
    const Token& t = cur();
    err_ = syntaxError(t.offset, t.kind == Tok::Bad ? t.text : what);
    return false;
  }

  bool isKeyword(const char* word) const { return cur().kind == Tok::Name && cur().text == word; }
  bool keyword(const char* word) {
    if (!isKeyword(word)) return fail(std::string("expected ") + word);
    advance();
    return true;
  }
  bool expect(Tok kind) {
    if (cur().kind != kind) return fail(std::string("expected ") + tokenName(kind));
    advance();
    return true;
  }

  // name . name; `what` names the pair in messages ("column", "table").
  bool qualifiedName(const char* what, std::string* first, std::string* second, int* offset) {
    if (cur().kind != Tok::Name || isReserved(cur().text)) return fail(std::string("expected ") + what);
    *offset = cur().offset;
    *first = take();
    if (cur().kind != Tok::Dot) return fail(std::string("expected '.' in qualified ") + what + " name");
    advance();
    if (cur().kind != Tok::Name || isReserved(cur().text))
      return fail(std::string("expected ") + what + " name after '.'");
    *second = take();
    return true;
  }

  bool column(ColumnRef* c) { return qualifiedName("column", &c->table, &c->column, &c->offset); }

  bool selectList(Statement* st) {
    if (cur().kind == Tok::Star) {
      st->selectAll = true;
      advance();
      return true;
    }
    for (;;) {
      ColumnRef c;
      if (!column(&c)) return false;
      st->select.push_back(std::move(c));
      if (cur().kind != Tok::Comma) return true;
      advance();
    }
  }

  bool tableList(Statement* st) {
    for (;;) {
      TableRef t;
      if (!qualifiedName("table", &t.owner, &t.name, &t.offset)) return false;
      st->from.push_back(std::move(t));
      if (cur().kind != Tok::Comma) return true;
      advance();
    }
  }

  bool isString() const { return cur().kind == Tok::String || cur().kind == Tok::QuotedString; }

  // AT ( "node" ): the node without its trailing blanks.
  bool atClause(Statement* st) {
    advance();
    if (!expect(Tok::LParen)) return false;
    if (!isString()) return fail("expected the node name in quotes");
    st->hasAt = true;
    st->atNodeBegin = cur().offset;  // parse() finds the end
    st->atNode = trimmedNode(take());
    return expect(Tok::RParen);
  }

  bool orderBy(Statement* st) {
    advance();
    if (!keyword("BY")) return false;
    for (;;) {
      OrderTerm o;
      if (!column(&o.column)) return false;
      if (isKeyword("DESC")) {
        o.descending = true;
        advance();
      } else if (isKeyword("ASC")) {
        advance();
      }
      st->orderBy.push_back(std::move(o));
      if (cur().kind != Tok::Comma) return true;
      advance();
    }
  }

  // One or more `sub`s joined by `word`; a single one stands for itself.
  template <typename Sub>
  bool joined(const char* word, Expr::Kind kind, Expr* e, Sub sub) {
    int offset = cur().offset;
    Expr first;
    if (!(this->*sub)(&first)) return false;
    if (!isKeyword(word)) {
      *e = std::move(first);
      return true;
    }
    e->kind = kind;
    e->offset = offset;
    e->terms.reserve(4);
    e->terms.push_back(std::move(first));
    while (isKeyword(word)) {
      advance();
      if (!(this->*sub)(&e->terms.emplace_back())) return false;
    }
    return true;
  }
  bool orExpr(Expr* e) { return joined("OR", Expr::Kind::Or, e, &Parser::andExpr); }
  bool andExpr(Expr* e) { return joined("AND", Expr::Kind::And, e, &Parser::primary); }

  bool primary(Expr* e) {
    e->offset = cur().offset;
    if (cur().kind == Tok::LParen) {
      // Bounded so that no text can exhaust the server's stack.
      if (depth_ == kMaxDepth) return fail("expression nested too deeply");
      advance();
      ++depth_;
      bool ok = orExpr(e);
      --depth_;
      return ok && expect(Tok::RParen);
    }
    if (isKeyword("SYSTEM") && peek(1).kind == Tok::Dot && peek(2).kind == Tok::Name && peek(2).text == "PARMA" &&
        peek(3).kind == Tok::LParen)
      return option(e);
    if (!operand(&e->lhs)) return false;
    if (isKeyword("LIKE")) {
      advance();
      if (!isString()) return fail("expected a pattern in quotes after LIKE");
      e->kind = Expr::Kind::Like;
      e->pattern = cur().text;
      advance();
      return true;
    }
    switch (cur().kind) {
      case Tok::Eq:
        e->op = CmpOp::Eq;
        break;
      case Tok::Ne:
        e->op = CmpOp::Ne;
        break;
      case Tok::Lt:
        e->op = CmpOp::Lt;
        break;
      case Tok::Le:
        e->op = CmpOp::Le;
        break;
      case Tok::Gt:
        e->op = CmpOp::Gt;
        break;
      case Tok::Ge:
        e->op = CmpOp::Ge;
        break;
      default:
        return fail("expected a comparison operator or LIKE");
    }
    advance();
    e->kind = Expr::Kind::Compare;
    return operand(&e->rhs);
  }

  // SYSTEM.PARMA("NAME", "VALUE", n)
  bool option(Expr* e) {
    pos_ += 4;  // SYSTEM . PARMA (
    e->kind = Expr::Kind::Option;
    if (!isString()) return fail("expected the option name in quotes");
    e->option.name = take();
    if (!expect(Tok::Comma)) return false;
    if (!isString()) return fail("expected the option value in quotes");
    e->option.value = take();
    if (!expect(Tok::Comma)) return false;
    if (cur().kind != Tok::Integer) return fail("expected an integer");
    e->option.number = cur().value;
    advance();
    return expect(Tok::RParen);
  }

  bool integer(int64_t* v) {
    if (cur().kind != Tok::Integer) return fail("expected an integer");
    *v = cur().value;
    advance();
    return true;
  }

  bool operand(Operand* o) {
    o->offset = cur().offset;
    switch (cur().kind) {
      case Tok::String:
      case Tok::QuotedString:
        o->kind = Operand::Kind::String;
        o->text = take();
        return true;
      case Tok::Integer:
        o->kind = Operand::Kind::Integer;
        o->value = cur().value;
        advance();
        return true;
      case Tok::Name:
        if (cur().text == "SUBSTR" && peek(1).kind == Tok::LParen) {
          advance();
          advance();
          o->kind = Operand::Kind::Substr;
          return column(&o->column) && expect(Tok::Comma) && integer(&o->start) && expect(Tok::Comma) &&
                 integer(&o->length) && expect(Tok::RParen);
        }
        o->kind = Operand::Kind::Column;
        return column(&o->column);
      default:
        return fail("expected a column, SUBSTR, a string or an integer");
    }
  }

  static constexpr int kMaxDepth = 100;

  std::vector<Token> toks_;
  size_t pos_ = 0;
  int depth_ = 0;
  Error err_;
};

}  // namespace

Error parse(std::string_view text, Statement* out) {
  *out = Statement{};
  if (Error e = Parser(tokenize(text)).statement(out)) return e;
  if (out->hasAt) {
    std::string value;
    const char* why = nullptr;
    out->atNodeEnd = static_cast<int>(scanQuoted(text, static_cast<size_t>(out->atNodeBegin), &value, &why));
  }
  return Error{};
}

}  // namespace hub::dialect
