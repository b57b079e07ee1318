// translate.cpp - checks a parsed statement against the hub schema and
// writes the statement of the target database.
//
// The text aliases the FROM tables t1, t2, ... in order, quotes every table
// and column name, and always ends with an ORDER BY whose last terms are the
// tables' insertion order (SQLite's rowids, PostgreSQL's hub_order): the
// hub's row order is part of what the views rely on, with or without an
// ORDER BY of their own.
//
// PostgreSQL is made to answer as SQLite does: characters compare as
// blank-padded CHAR under the "C" collation (byte order, trailing blanks
// ignored, as SQLite's RTRIM collation), NULL sorts before every value as in
// SQLite, LIKE runs on the value with trailing blanks removed.  What it
// cannot answer alike (characters compared with integers, say, which SQLite
// converts by column affinity) is refused.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dialect.h"
#include "syntax.h"

namespace hub::dialect {
namespace {

constexpr const char* kAtColumn = "AT_NODE";

Error unknown(ErrorKind kind, int offset, const std::string& what) {
  Error e;
  e.kind = kind;
  e.offset = offset;
  e.message = what + " at offset " + std::to_string(offset);
  return e;
}

std::string quoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string quoteString(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// The dialect's LIKE pattern as a GLOB pattern: `*` keeps its meaning, GLOB's
// other special characters are put in brackets so that they match
// themselves.  Trailing blanks are dropped: CHAR values do not keep them.
std::string globPattern(std::string_view pattern) {
  size_t end = pattern.find_last_not_of(' ');
  pattern = pattern.substr(0, end == std::string_view::npos ? 0 : end + 1);
  std::string out;
  for (char c : pattern) {
    switch (c) {
      case '[':
        out += "[[]";
        break;
      case ']':
        out += "[]]";
        break;
      case '?':
        out += "[?]";
        break;
      default:
        out.push_back(c);
        break;
    }
  }
  return out;
}

// The dialect's LIKE pattern as a PostgreSQL LIKE pattern with backslash as
// its escape: `*` becomes `%`, LIKE's own % _ and \ match themselves.
// Trailing blanks are dropped as for GLOB.
std::string likePattern(std::string_view pattern) {
  size_t end = pattern.find_last_not_of(' ');
  pattern = pattern.substr(0, end == std::string_view::npos ? 0 : end + 1);
  std::string out;
  for (char c : pattern) {
    switch (c) {
      case '*':
        out.push_back('%');
        break;
      case '%':
      case '_':
      case '\\':
        out.push_back('\\');
        out.push_back(c);
        break;
      default:
        out.push_back(c);
        break;
    }
  }
  return out;
}

Error unsupported(int offset, const std::string& what) {
  Error e;
  e.kind = ErrorKind::Unsupported;
  e.offset = offset;
  e.message = "cannot be expressed for PostgreSQL: " + what + " at offset " + std::to_string(offset);
  return e;
}

const char* opText(CmpOp op) {
  switch (op) {
    case CmpOp::Eq:
      return " = ";
    case CmpOp::Ne:
      return " <> ";
    case CmpOp::Lt:
      return " < ";
    case CmpOp::Le:
      return " <= ";
    case CmpOp::Gt:
      return " > ";
    case CmpOp::Ge:
      return " >= ";
  }
  return " = ";
}

class Translator {
 public:
  Translator(const Statement& st, const Schema& schema, Translation* out, Target target)
      : st_(st), schema_(schema), out_(out), pg_(target == Target::PostgreSQL) {}

  Error run() {
    *out_ = Translation{};
    if (Error e = resolveTables()) return e;
    std::string& sql = out_->sql;
    sql = "SELECT ";
    if (Error e = selectList()) return e;
    sql += " FROM ";
    for (size_t i = 0; i < tables_.size(); ++i) {
      if (i) sql += ", ";
      sql += name(tables_[i]->name) + " AS " + alias(i);
    }
    out_->hasAt = st_.hasAt;
    out_->atNode = st_.atNode;
    out_->atNodeBegin = st_.atNodeBegin;
    out_->atNodeEnd = st_.atNodeEnd;
    if (Error e = whereClause()) return e;
    return orderBy();
  }

 private:
  static std::string alias(size_t i) {
    std::string a = "t";  // appended, not "t" + ...: GCC 12 -O2 warns falsely on that
    a += std::to_string(i + 1);
    return a;
  }

  // A table or column name as the target spells it.
  std::string name(std::string_view n) const { return quoteName(pg_ ? lower(n) : std::string(n)); }

  // A character operand that is not a column, made to compare as CHAR.
  std::string asChar(const std::string& text) const { return pg_ ? "CAST(" + text + " AS bpchar)" : text; }

  Error resolveTables() {
    for (const TableRef& ref : st_.from) {
      const TableInfo* t = schema_.find(ref.owner, ref.name);
      if (!t || t->owner != ref.owner || t->name != ref.name)
        return unknown(ErrorKind::UnknownTable, ref.offset, "unknown table " + ref.owner + "." + ref.name);
      for (const TableInfo* seen : tables_)
        if (seen->name == t->name) return syntaxError(ref.offset, "table " + ref.name + " named twice in FROM");
      tables_.push_back(t);
    }
    return Error{};
  }

  // Finds the FROM table named by the qualifier and the column in it.
  Error resolve(const ColumnRef& ref, size_t* table, const ColumnInfo** column) const {
    for (size_t i = 0; i < tables_.size(); ++i) {
      if (tables_[i]->name != ref.table) continue;
      for (const ColumnInfo& c : tables_[i]->columns) {
        if (c.name == ref.column) {
          *table = i;
          *column = &c;
          return Error{};
        }
      }
      return unknown(ErrorKind::UnknownColumn, ref.offset, "unknown column " + ref.table + "." + ref.column);
    }
    return unknown(ErrorKind::UnknownColumn, ref.offset,
                   "unknown column " + ref.table + "." + ref.column + " (" + ref.table + " is not in FROM)");
  }

  Error columnText(const ColumnRef& ref, std::string* text, const ColumnInfo** info) const {
    size_t t = 0;
    if (Error e = resolve(ref, &t, info)) return e;
    *text = alias(t) + "." + name((*info)->name);
    return Error{};
  }

  Error selectList() {
    std::string& sql = out_->sql;
    if (st_.selectAll) {
      // The hub's AT_NODE bookkeeping column is not part of the agent's table.
      bool first = true;
      for (size_t i = 0; i < tables_.size(); ++i) {
        for (const ColumnInfo& c : tables_[i]->columns) {
          if (tables_[i]->agentTable && c.name == kAtColumn) continue;
          if (!first) sql += ", ";
          first = false;
          sql += alias(i) + "." + name(c.name);
          out_->columns.push_back(c);
        }
      }
      return Error{};
    }
    for (size_t i = 0; i < st_.select.size(); ++i) {
      std::string text;
      const ColumnInfo* info = nullptr;
      if (Error e = columnText(st_.select[i], &text, &info)) return e;
      if (i) sql += ", ";
      sql += text;
      out_->columns.push_back(*info);
    }
    return Error{};
  }

  // `isChar` tells whether the operand compares as characters, so that the
  // comparison can ignore trailing blanks as CHAR does.
  Error operand(const Operand& o, std::string* text, bool* isChar) {
    const ColumnInfo* info = nullptr;
    switch (o.kind) {
      case Operand::Kind::Column:
        if (Error e = columnText(o.column, text, &info)) return e;
        *isChar = info->type == ColumnType::Char;
        return Error{};
      case Operand::Kind::Substr: {
        std::string col;
        if (Error e = columnText(o.column, &col, &info)) return e;
        if (pg_) {
          // PostgreSQL's substr takes 32-bit positions; what it does with
          // larger ones is an error, not SQLite's answer.
          if (o.start > INT32_MAX || o.length > INT32_MAX)
            return unsupported(o.offset, "a SUBSTR position beyond 2147483647");
          col = "CAST(" + col + " AS text)";
        }
        *text = asChar("substr(" + col + ", " + std::to_string(o.start) + ", " + std::to_string(o.length) + ")");
        *isChar = true;
        return Error{};
      }
      case Operand::Kind::String:
        if (pg_ && o.text.find('\0') != std::string::npos) return unsupported(o.offset, "a NUL character in a literal");
        *isChar = true;
        // Bound, as the lists' values are: statements that differ in their
        // literals alone (a detail query's resource) are one text, prepared
        // once.  PostgreSQL's parameter is declared text (see
        // kPostgresParameterType) and made CHAR here as the literal was.
        if (pg_) {
          out_->bound.push_back({true, o.text, 0, o.offset, nextParameter_});
          *text = asChar("$" + std::to_string(nextParameter_++));
          return Error{};
        }
        out_->bound.push_back({true, o.text, 0, o.offset});
        *text = "?" + std::to_string(out_->bound.size() + 1);
        return Error{};
      case Operand::Kind::Integer:
        *text = std::to_string(o.value);
        *isChar = false;
        return Error{};
    }
    return Error{};
  }

  // An OR of two or more ANDs that each compare the same columns, in the
  // same order, with literals by "=" (the views' lists of resources:
  // (MAJOR = 'a' AND MINOR = 'b') OR (MAJOR = 'c' AND MINOR = 'd') ...),
  // written as one row-value IN over the list.  SQLite then looks the
  // pairs up through an index on the columns instead of testing every row
  // against every pair.  The list's values carry the collation the
  // comparisons would have had, which is also what lets the index serve.
  // The values are bound (?2, ?3, ...): a list of the same length is then
  // the same text, prepared once.  On PostgreSQL each column's values are
  // one array parameter instead, unnested: a list of any length is the same
  // text.  False, with nothing written, for any other OR.
  bool rowValueIn(const Expr& e, std::string* sql, Error* err) {
    if (e.terms.size() < 2) return false;
    const Expr& first = e.terms[0];
    if (first.kind != Expr::Kind::And || first.terms.size() < 2) return false;
    for (const Expr& t : e.terms) {
      if (t.kind != Expr::Kind::And || t.terms.size() != first.terms.size()) return false;
      for (size_t i = 0; i < t.terms.size(); ++i) {
        const Expr& c = t.terms[i];
        if (c.kind != Expr::Kind::Compare || c.op != CmpOp::Eq || c.lhs.kind != Operand::Kind::Column ||
            (c.rhs.kind != Operand::Kind::String && c.rhs.kind != Operand::Kind::Integer))
          return false;
        const ColumnRef& want = first.terms[i].lhs.column;
        if (c.lhs.column.table != want.table || c.lhs.column.column != want.column) return false;
      }
    }
    std::string columns, values;
    std::vector<bool> collate;
    for (size_t i = 0; i < first.terms.size(); ++i) {
      std::string text;
      bool isChar = false;
      if ((*err = operand(first.terms[i].lhs, &text, &isChar))) return true;
      columns += (i ? ", " : "") + text;
      collate.push_back(isChar);
    }
    if (pg_) return unnestedIn(e, columns, collate, sql);
    for (size_t k = 0; k < e.terms.size(); ++k) {
      values += k ? ", (" : "(";
      for (size_t i = 0; i < e.terms[k].terms.size(); ++i) {
        const Operand& v = e.terms[k].terms[i].rhs;
        const bool isChar = v.kind == Operand::Kind::String;
        out_->bound.push_back({isChar, isChar ? v.text : std::string(), isChar ? 0 : v.value, v.offset});
        values += (i ? ", ?" : "?") + std::to_string(out_->bound.size() + 1);
        if (isChar) collate[i] = true;
      }
      values += ")";
    }
    std::string picked;
    for (size_t i = 0; i < collate.size(); ++i) {
      picked += (i ? ", column" : "column") + std::to_string(i + 1);
      if (collate[i]) picked += " COLLATE RTRIM";
    }
    *sql += "(" + columns + ") IN (SELECT " + picked + " FROM (VALUES " + values + "))";
    return true;
  }

  // rowValueIn's list on PostgreSQL, where a character column's values are
  // all characters and an integer column's all integers (else the OR is
  // written as it is, which refuses the mix): one array parameter per
  // column, its elements the list's values in order, each bound value an
  // element of it.  The characters compare as the OR's CHAR literals did.
  bool unnestedIn(const Expr& e, const std::string& columns, const std::vector<bool>& isChar, std::string* sql) {
    for (const Expr& t : e.terms)
      for (size_t i = 0; i < t.terms.size(); ++i)
        if ((t.terms[i].rhs.kind == Operand::Kind::String) != isChar[i]) return false;
    const int first = nextParameter_;
    nextParameter_ += static_cast<int>(isChar.size());
    for (const Expr& t : e.terms) {
      for (size_t i = 0; i < t.terms.size(); ++i) {
        const Operand& v = t.terms[i].rhs;
        out_->bound.push_back({isChar[i], isChar[i] ? v.text : std::string(), isChar[i] ? 0 : v.value, v.offset,
                               first + static_cast<int>(i), true});
      }
    }
    std::string picked, arrays, names;
    for (size_t i = 0; i < isChar.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      picked += (i ? ", l.c" : "l.c") + n + (isChar[i] ? " COLLATE \"C\"" : "");
      arrays += (i ? ", CAST($" : "CAST($") + std::to_string(first + static_cast<int>(i)) +
                (isChar[i] ? " AS bpchar[])" : " AS int8[])");
      names += (i ? ", c" : "c") + n;
    }
    *sql += "(" + columns + ") IN (SELECT " + picked + " FROM unnest(" + arrays + ") AS l(" + names + "))";
    return true;
  }

  // REQUIRES: `wrapOr` when the caller joins the result with AND.
  Error expr(const Expr& e, bool wrapOr, std::string* sql) {
    switch (e.kind) {
      case Expr::Kind::Or:
        if (Error err; rowValueIn(e, sql, &err)) return err;
        [[fallthrough]];
      case Expr::Kind::And: {
        bool isOr = e.kind == Expr::Kind::Or;
        if (isOr && wrapOr) *sql += "(";
        for (size_t i = 0; i < e.terms.size(); ++i) {
          if (i) *sql += isOr ? " OR " : " AND ";
          if (Error err = expr(e.terms[i], !isOr, sql)) return err;
        }
        if (isOr && wrapOr) *sql += ")";
        return Error{};
      }
      case Expr::Kind::Compare: {
        std::string lhs, rhs;
        bool lhsChar = false, rhsChar = false;
        if (Error err = operand(e.lhs, &lhs, &lhsChar)) return err;
        if (Error err = operand(e.rhs, &rhs, &rhsChar)) return err;
        if (pg_ && lhsChar != rhsChar) return unsupported(e.offset, "a comparison of characters with an integer");
        *sql += lhs + opText(e.op) + rhs;
        if (lhsChar || rhsChar) *sql += pg_ ? " COLLATE \"C\"" : " COLLATE RTRIM";
        return Error{};
      }
      case Expr::Kind::Like: {
        std::string lhs;
        bool isChar = false;
        if (Error err = operand(e.lhs, &lhs, &isChar)) return err;
        if (pg_) {
          if (e.pattern.find('\0') != std::string::npos)
            return unsupported(e.offset, "a NUL character in a LIKE pattern");
          *sql += "rtrim(CAST(" + lhs + " AS text), ' ') LIKE " + quoteString(likePattern(e.pattern)) + " ESCAPE '\\'";
          return Error{};
        }
        // A pattern that ends in * and holds no blank matches a value as it
        // matches the value without its trailing blanks (its other
        // characters each match one that is not a blank, the last * the
        // blanks): it needs no rtrim, which costs a copy of every row's value.
        const std::string glob = globPattern(e.pattern);
        const bool blanksFree = !glob.empty() && glob.back() == '*' && glob.find(' ') == std::string::npos;
        *sql += (blanksFree ? lhs : "rtrim(" + lhs + ", ' ')") + " GLOB " + quoteString(glob);
        return Error{};
      }
      case Expr::Kind::Option:
        out_->options.push_back(e.option);
        *sql += pg_ ? "TRUE" : "1";
        return Error{};
    }
    return Error{};
  }

  // AT restricts every agent table to the node's rows, so a join sees the
  // node's rows of both tables.  A statement AT a node on the hub's own
  // tables restricts nothing, but still names ?1 so that the caller can bind
  // the node whenever hasAt is set.
  Error whereClause() {
    std::vector<std::string> terms;
    if (st_.hasAt) {
      for (size_t i = 0; i < tables_.size(); ++i)
        if (tables_[i]->agentTable)
          terms.push_back(alias(i) + "." + name(kAtColumn) + (pg_ ? " = CAST($1 AS bpchar)" : " = ?1 COLLATE RTRIM"));
      if (terms.empty()) terms.push_back(pg_ ? "CAST($1 AS text) IS NOT NULL" : "?1 IS NOT NULL");
    }
    std::string user;
    if (st_.where) {
      if (Error e = expr(*st_.where, !terms.empty(), &user)) return e;
      terms.push_back(std::move(user));
    }
    if (terms.empty()) return Error{};
    std::string& sql = out_->sql;
    sql += " WHERE ";
    for (size_t i = 0; i < terms.size(); ++i) {
      if (i) sql += " AND ";
      sql += terms[i];
    }
    return Error{};
  }

  Error orderBy() {
    std::string& sql = out_->sql;
    sql += " ORDER BY ";
    for (const OrderTerm& o : st_.orderBy) {
      std::string text;
      const ColumnInfo* info = nullptr;
      if (Error e = columnText(o.column, &text, &info)) return e;
      // SQLite sorts NULL before every value.
      if (pg_)
        sql += text + (o.descending ? " DESC NULLS LAST, " : " NULLS FIRST, ");
      else
        sql += text + (o.descending ? " DESC, " : ", ");
    }
    for (size_t i = 0; i < tables_.size(); ++i) {
      if (i) sql += ", ";
      sql += alias(i) + (pg_ ? std::string(".") + quoteName(kInsertionOrderColumn) : ".rowid");
    }
    return Error{};
  }

  const Statement& st_;
  const Schema& schema_;
  Translation* out_;
  bool pg_;
  int nextParameter_ = 2;  // PostgreSQL's next $n for bound values
  std::vector<const TableInfo*> tables_;
};

}  // namespace

// The text up to and with the node's opening quote is the same, so the
// tokenizer stands in both at the start of that literal; it reads the new
// literal by the same rules, and after it the same text again.  The tokens
// differ in that literal's value alone, which the translation holds only as
// atNode.
bool otherNode(std::string_view text, std::string_view from, const Translation& tr, std::string* node, int* nodeEnd) {
  if (!tr.hasAt || tr.atNodeEnd <= tr.atNodeBegin || static_cast<size_t>(tr.atNodeEnd) > from.size()) return false;
  const size_t begin = static_cast<size_t>(tr.atNodeBegin), end = static_cast<size_t>(tr.atNodeEnd);
  const std::string_view suffix = from.substr(end);
  if (text.size() < begin + 2 + suffix.size() || text.substr(0, begin + 1) != from.substr(0, begin + 1)) return false;
  // A node without a doubled quote or a NUL, as the views' are, is read in
  // place; the tokenizer's own scan reads any other.
  const char quote = text[begin];
  const size_t close = text.find(quote, begin + 1);
  if (close == std::string_view::npos) return false;
  const std::string_view inPlace = text.substr(begin + 1, close - begin - 1);
  if ((close + 1 < text.size() && text[close + 1] == quote) || inPlace.find('\0') != std::string_view::npos) {
    std::string value;
    const char* why = nullptr;
    const size_t at = scanQuoted(text, begin, &value, &why);
    if (at == std::string_view::npos || text.substr(at) != suffix) return false;
    *node = trimmedNode(std::move(value));
    *nodeEnd = static_cast<int>(at);
    return true;
  }
  if (text.substr(close + 1) != suffix) return false;
  node->assign(trimmedNode(inPlace));
  *nodeEnd = static_cast<int>(close + 1);
  return true;
}

// A quote outside a literal always opens one (names and numbers hold
// none), so the lexer's own scan finds every literal.
bool literalShape(std::string_view text, std::string* shape, std::vector<std::string>* literals,
                  std::vector<int>* offsets) {
  shape->clear();
  literals->clear();
  offsets->clear();
  // The marker itself in a text would make it one shape with another.
  if (text.find('\x01') != std::string_view::npos) return false;
  shape->reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t quote = text.find_first_of("'\"", at);
    shape->append(text.substr(at, quote == std::string_view::npos ? std::string_view::npos : quote - at));
    if (quote == std::string_view::npos) break;
    at = quote;
    const char c = text[at];
    std::string value;
    const char* why = nullptr;
    const size_t end = scanQuoted(text, at, &value, &why);
    if (end == std::string_view::npos) return false;
    if (c == '"') {
      shape->append(text.substr(at, end - at));
    } else {
      *shape += '\x01';
      literals->push_back(std::move(value));
      offsets->push_back(static_cast<int>(at));
    }
    at = end;
  }
  return true;
}

Error translate(std::string_view text, const Schema& schema, Translation* out, Target target) {
  Statement st;
  if (Error e = parse(text, &st)) return e;
  return Translator(st, schema, out, target).run();
}

}  // namespace hub::dialect
