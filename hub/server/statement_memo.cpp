// statement_memo.cpp - kept answers, and the store cursors that keep and
// replay them.
#include "hub/server/statement_memo.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "hub/host.h"

namespace hub::server {

// One complete answer: its values row by row, their text end to end.
struct StatementMemo::Answer {
  struct Cell {
    ValueType type;
    int64_t integer;
    double real;
    size_t at, size;  // in `text`
  };
  int columns = 0;
  size_t rows = 0;
  std::vector<Cell> cells;
  std::string text;
  size_t bytes() const { return sizeof *this + cells.size() * sizeof(Cell) + text.size(); }
  HubValue value(size_t row, int column) const {
    const Cell& c = cells[row * static_cast<size_t>(columns) + static_cast<size_t>(column)];
    HubValue v;
    v.type = c.type;
    v.integer = c.integer;
    v.real = c.real;
    v.bytes = std::string_view(text.data() + c.at, c.size);
    return v;
  }
};

StatementMemo::StatementMemo(size_t boundBytes) : bound_(boundBytes) {
  // Over a network unless told: there each round trip saved is the
  // network's latency; on a Unix socket it halves the round trips but gains
  // little time, the server's own work being what the views wait for.
  const char* ahead = std::getenv("HUB_ASK_AHEAD");
  const std::string_view told = ahead ? ahead : "";
  askAhead_ = told == "1" ? AskAhead::Always : told == "0" ? AskAhead::Never : AskAhead::OverNetwork;
}

StatementMemo::~StatementMemo() = default;

bool StatementMemo::leave() {
  if (depth_ == 0 || --depth_ > 0) return false;
  predictor_.endStatement();
  answers_.clear();
  asked_.clear();
  if (markCount_ > 0) std::fill(marks_.begin(), marks_.end(), 0);
  markCount_ = 0;
  bytes_ = 0;
  ++scope_;
  return true;
}

namespace {

// Copies the row `from` just stepped to onto `a`; false when the row's
// columns are not the answer's.
bool copyRow(const StoreCursor& from, StatementMemo::Answer& a) {
  const int n = from.columnCount();
  for (int i = 0; i < n; ++i) {
    const HubValue v = from.column(i);
    a.cells.push_back({v.type, v.integer, v.real, a.text.size(), v.bytes.size()});
    a.text.append(v.bytes);
  }
  ++a.rows;
  return n == a.columns;
}

// What a run asked ahead holds until it is looked for: its key and cursor,
// counted as about a hash table node.  Its answer's size is known only
// once it is read, so at most kMaxAsked such runs are kept at a time.
constexpr size_t kAskedBytes = 64;
// Runs are asked ahead only while this much room is left for their answers.
constexpr size_t kAheadRoom = 64 << 10;
constexpr size_t kMaxAsked = 4096;

}  // namespace

std::shared_ptr<const StatementMemo::Answer> StatementMemo::find(std::string_view key, size_t hash) {
  if (!answers_.empty()) {
    auto it = answers_.find(KeyView{hash, key});
    if (it != answers_.end()) return it->second;
  }
  if (asked_.empty()) return nullptr;
  auto it = asked_.find(KeyView{hash, key});
  if (it == asked_.end()) return nullptr;
  // Read whole now, or not kept (the view's own statement then runs).
  std::unique_ptr<StoreCursor> c = std::move(it->second);
  Key k{hash, std::string(it->first.text)};
  asked_.erase(it);
  bytes_ -= std::min(bytes_, k.text.size() + kAskedBytes);
  auto a = std::make_shared<Answer>();
  a->columns = c->columnCount();
  std::string ignored;
  StoreCursor::Step s;
  while ((s = c->step(&ignored)) == StoreCursor::Step::Row)
    if (!copyRow(*c, *a) || !fits(k.text.size() + a->bytes())) return nullptr;
  if (s != StoreCursor::Step::Done || !fits(k.text.size() + a->bytes())) return nullptr;
  bytes_ += k.text.size() + a->bytes();
  answers_.insert_or_assign(std::move(k), a);
  return a;
}

size_t StatementMemo::roomForAsked(size_t wanted, size_t keySize) const {
  if (!open() || !fits(kAheadRoom)) return 0;
  return std::min(
      {wanted, kMaxAsked - std::min(kMaxAsked, asked_.size()), (bound_ - bytes_) / (keySize + kAskedBytes)});
}

void StatementMemo::keepAsked(std::string key, size_t hash, std::unique_ptr<StoreCursor> answer) {
  if (!open() || asked_.size() >= kMaxAsked || !fits(key.size() + kAskedBytes)) return;
  bytes_ += key.size() + kAskedBytes;
  asked_.insert_or_assign(Key{hash, std::move(key)}, std::move(answer));
}

bool StatementMemo::ranBefore(size_t hash) {
  // A mark is counted as about a hash table node.
  constexpr size_t kMarkBytes = 32;
  if (!fits(kMarkBytes)) return false;
  const bool fresh = mark(hash);
  if (fresh) bytes_ += kMarkBytes;
  return !fresh;
}

bool StatementMemo::mark(size_t hash) {
  if (hash == 0) hash = 1;  // 0 is a free slot
  if (2 * (markCount_ + 1) > marks_.size()) growMarks();
  const size_t mask = marks_.size() - 1;
  size_t i = hash & mask;
  for (; marks_[i] != 0; i = (i + 1) & mask)
    if (marks_[i] == hash) return false;
  marks_[i] = hash;
  ++markCount_;
  return true;
}

void StatementMemo::growMarks() {
  std::vector<size_t> old(marks_.empty() ? 1024 : 2 * marks_.size(), 0);
  old.swap(marks_);
  const size_t mask = marks_.size() - 1;
  for (size_t h : old) {
    if (h == 0) continue;
    size_t i = h & mask;
    while (marks_[i] != 0) i = (i + 1) & mask;
    marks_[i] = h;
  }
}

void StatementMemo::keep(uint64_t scope, std::string key, size_t hash, std::shared_ptr<const Answer> answer) {
  // An answer begun in a scope that has ended since belongs to another
  // snapshot.
  const size_t more = key.size() + answer->bytes();
  if (scope != scope_ || !open() || !fits(more)) return;
  bytes_ += more;
  answers_.insert_or_assign(Key{hash, std::move(key)}, std::move(answer));
}

namespace {

void appendSized(std::string* key, std::string_view text) {
  const uint64_t n = text.size();
  key->append(reinterpret_cast<const char*>(&n), sizeof n);
  key->append(text);
}

// What tells one run of a statement from another: its bound values, then
// its node (last, so that the runs of one text at other nodes share the
// rest of the key).
void appendNode(std::string* key, const std::string* atNode) {
  if (atNode) {
    key->push_back('A');
    appendSized(key, *atNode);
  } else {
    key->push_back('-');
  }
}

void appendBound(std::string* key, const std::vector<dialect::BoundValue>* bound) {
  if (!bound) return;
  for (const dialect::BoundValue& b : *bound) {
    if (b.isText) {
      key->push_back('T');
      appendSized(key, b.text);
    } else {
      key->push_back('N');
      key->append(reinterpret_cast<const char*>(&b.number), sizeof b.number);
    }
  }
}

// At most this many runs are asked ahead of one.
constexpr size_t kAheadCount = 8;

class KeepingCursor : public StoreCursor {
 public:
  // `prefix` is the store's name and the statement's text; with
  // `askAhead`, its runs at nodes are asked ahead.
  KeepingCursor(std::unique_ptr<StoreCursor> inner, StatementMemo& memo, std::string prefix, bool askAhead)
      : inner_(std::move(inner)),
        memo_(memo),
        key_(std::move(prefix)),
        prefixSize_(key_.size()),
        prefixHash_(std::hash<std::string_view>{}(key_)),
        shape_(askAhead ? std::max<size_t>(prefixHash_, 1) : 0) {}

  int32_t start(const std::string* atNode, std::string* error, const std::vector<dialect::BoundValue>* bound) override {
    replay_.reset();
    recording_.reset();
    const bool ahead = shape_ != 0 && atNode && memo_.open();
    if (memo_.open()) {
      key_.resize(prefixSize_);
      appendBound(&key_, bound);
      textSize_ = key_.size();
      appendNode(&key_, atNode);
      hash_ = StatementMemo::hashKey(prefixHash_, std::string_view(key_).substr(prefixSize_));
      if (ahead)
        memo_.predictor().sent(
            shape_,
            StatementMemo::hashKey(prefixHash_, std::string_view(key_).substr(prefixSize_, textSize_ - prefixSize_)),
            *atNode);
      if ((replay_ = memo_.find(key_, hash_))) {
        row_ = 0;
        return HOST_OK;
      }
    }
    const int32_t status = ahead ? startAhead(atNode, error, bound) : inner_->start(atNode, error, bound);
    if (status == HOST_OK && memo_.open() && memo_.ranBefore(hash_)) {
      recording_ = std::make_shared<StatementMemo::Answer>();
      recording_->columns = inner_->columnCount();
      scope_ = memo_.scope();
    }
    return status;
  }

  Step step(std::string* error) override {
    if (replay_) {
      // row_ counts the rows handed out; the current one is row_ - 1.
      if (row_ >= replay_->rows) return Step::Done;
      ++row_;
      return Step::Row;
    }
    const Step s = inner_->step(error);
    if (!recording_) return s;
    if (s == Step::Row) {
      if (!record()) recording_.reset();
      return s;
    }
    if (s == Step::Done) memo_.keep(scope_, key_, hash_, std::move(recording_));
    recording_.reset();  // kept, or failed
    return s;
  }

  int columnCount() const override { return replay_ ? replay_->columns : inner_->columnCount(); }
  HubValue column(int i) const override { return replay_ ? replay_->value(row_ - 1, i) : inner_->column(i); }
  void columns(HubValue* out, int n) const override {
    if (!replay_) return inner_->columns(out, n);
    for (int i = 0; i < n; ++i) new (&out[i]) HubValue(replay_->value(row_ - 1, i));
  }

  void stop() override {
    // An answer its caller did not read to the end is not kept.
    replay_.reset();
    recording_.reset();
    inner_->stop();
  }

 private:
  // Copies the row just stepped to; false when the answer outgrows what the
  // scope may still keep.
  bool record() { return copyRow(*inner_, *recording_) && memo_.fits(key_.size() + recording_->bytes()); }

  // Runs the statement, asking it at the nodes expected next too (those
  // whose answers are not kept already), and keeps those runs.
  int32_t startAhead(const std::string* atNode, std::string* error, const std::vector<dialect::BoundValue>* bound) {
    memo_.predictor().following(shape_, *atNode, kAheadCount, &ahead_);
    std::erase_if(ahead_, [&](const std::string& node) {
      setAheadKey(node);
      return memo_.holds(aheadKey_, aheadHash());
    });
    // Only what the memo can keep is asked.
    ahead_.resize(memo_.roomForAsked(ahead_.size(), key_.size()));
    if (ahead_.empty()) return inner_->start(atNode, error, bound);
    const int32_t status = inner_->startAhead(atNode, error, bound, ahead_, &answers_);
    for (size_t i = 0; status == HOST_OK && i < answers_.size(); ++i) {
      if (!answers_[i]) continue;
      setAheadKey(ahead_[i]);
      memo_.keepAsked(aheadKey_, aheadHash(), std::move(answers_[i]));
    }
    answers_.clear();
    return status;
  }

  // aheadKey_ is key_ with `node` for its node.
  void setAheadKey(const std::string& node) {
    aheadKey_.assign(key_, 0, textSize_);
    appendNode(&aheadKey_, &node);
  }
  // Hashed as a start hashes key_.
  size_t aheadHash() const {
    return StatementMemo::hashKey(prefixHash_, std::string_view(aheadKey_).substr(prefixSize_));
  }

  std::unique_ptr<StoreCursor> inner_;
  StatementMemo& memo_;
  // The prefix, then this run's arguments: a cursor's key is built in
  // place, and one started again reuses its buffer.
  std::string key_;
  size_t prefixSize_;
  size_t prefixHash_;    // of the prefix alone
  size_t textSize_ = 0;  // the prefix and the bound values, before the node
  size_t hash_ = 0;      // of key_
  // What tells the statement's runs at nodes apart from other texts' to
  // the predictor, or 0 when they are not asked ahead: the prefix's hash.
  // The stores that ask ahead bind a text's literals, so that the runs of
  // one statement for each resource share one text.
  size_t shape_;
  std::vector<std::string> ahead_;  // the nodes asked ahead, and their answers
  std::vector<std::unique_ptr<StoreCursor>> answers_;
  std::string aheadKey_;
  uint64_t scope_ = 0;
  std::shared_ptr<const StatementMemo::Answer> replay_;
  size_t row_ = 0;
  std::shared_ptr<StatementMemo::Answer> recording_;
};

class KeepingStore : public Store {
 public:
  KeepingStore(std::unique_ptr<Store> inner, StatementMemo& memo, std::string name)
      : inner_(std::move(inner)), memo_(memo), name_(std::move(name)) {}
  dialect::Target target() const override { return inner_->target(); }
  std::unique_ptr<StoreCursor> cursor(const std::string& sql, std::string* error, bool once) override {
    std::unique_ptr<StoreCursor> c = inner_->cursor(sql, error, once);
    if (!c) return nullptr;
    std::string prefix;
    // Room for an AT node and a few bound values too.
    prefix.reserve(2 * sizeof(uint64_t) + name_.size() + sql.size() + 64);
    appendSized(&prefix, name_);
    appendSized(&prefix, sql);
    return std::make_unique<KeepingCursor>(std::move(c), memo_, std::move(prefix), memo_.asksAhead(*inner_));
  }
  void endQuery() override { inner_->endQuery(); }
  bool busy() const override { return inner_->busy(); }
  void clearIdle() override { inner_->clearIdle(); }
  std::optional<std::array<uint64_t, 2>> dataVersion() override { return inner_->dataVersion(); }
  const std::string& name() const override { return inner_->name(); }
  std::string failure() const override { return inner_->failure(); }

 private:
  std::unique_ptr<Store> inner_;
  StatementMemo& memo_;
  std::string name_;
};

}  // namespace

std::unique_ptr<Store> keepingAnswers(std::unique_ptr<Store> store, StatementMemo& memo, std::string name) {
  return std::make_unique<KeepingStore>(std::move(store), memo, std::move(name));
}

}  // namespace hub::server
