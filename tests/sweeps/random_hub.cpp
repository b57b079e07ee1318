/*
 * Turns a seed into a random hub: a script of INSERT statements together with what a test can
 * expect of it, such as the through-nodes of the online PlexHubs and whether the configuration is
 * valid. Builder first draws a model of enqplexes with their PlexHubs, systems, resources and
 * tasks, then writes the tables from it, and last judges the configuration from the same model.
 * Everything draws from one generator, so a draw added or moved changes what is made after it. The
 * node directory has to be written before the enqueues, since it settles which systems can be
 * asked.
 */
#include "random_hub.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace sweeps {
namespace {

// splitmix64: the same numbers everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The remainder is taken unsigned, so the result lies in 0 to n - 1. `n` must be above zero, or
  // this divides by zero.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  bool chance(int oneIn) { return below(oneIn) == 0; }
  // Both ends are included: between(8, 9) is 8 + below(2).
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }

 private:
  uint64_t state_;
};

using Text = std::optional<std::string>;  // nullopt: NULL

// Gives an SQL literal, doubling quotes: O'MAJOR becomes 'O''MAJOR'. A plain std::string converts
// to Text and comes here too, whereas an int takes the overload below and stays unquoted.
std::string sql(const Text& t) {
  if (!t) return "NULL";
  std::string s = "'";
  for (char c : *t) s += c == '\'' ? std::string("''") : std::string(1, c);
  return s + "'";
}
std::string sql(int64_t v) { return std::to_string(v); }

// Cuts or fills to exactly 8 characters, so names that differ only past the eighth, or in trailing
// blanks, compare equal.
std::string padded8(const std::string& s) {
  std::string r = s.substr(0, 8);
  r.resize(8, ' ');
  return r;
}

// The name a node gives: up to its first ':', at most 8 characters.
std::string nameOfNode(const std::string& node) { return padded8(node.substr(0, node.find(':'))); }

struct System {
  Text name;  // SYS_NAME
  // Reverses the enqplex's choice of naming a MIM for this one system, which makes it disagree
  // with its neighbours.
  bool mimFlip = false;
  std::string thru;  // through-node of its W node, "" when it has none online
};

struct PlexHub {
  // `thru` is the key under which the PlexHub's rows are stored in the other tables.
  std::string node, thru;
  bool online = true;
  std::vector<System> systems;
};

struct Task {
  int system;  // index into the enqplex's systems (all of its PlexHubs, in order)
  std::string job;
  bool owner;
  int type, asid, waittime, enqpflag;
};

struct Resource {
  std::string major, minor;
  std::vector<Task> tasks;
};

struct Enqplex {
  std::string name;  // as written in ENQPLEX before the point
  // Empty when the enqplex names no MIM.
  std::string mimJob;
  std::vector<PlexHub> plexhubs;
  std::vector<Resource> resources;
};

const char* const kMajors[] = {"SYSDSN", "SYSIGGV2", "SPFEDIT", "O'MAJOR", "SYSZVVDS", "SYSVTOC"};

class Builder {
 public:
  explicit Builder(uint64_t seed) : r_(seed) { hub_.seed = seed; }

  RandomHub build() {
    // Shapes 6 to 9 each push one size up: 8 or 9 enqplexes, 8 or 9 PlexHubs in the first enqplex,
    // 63 to 65 systems in it, or many resources with long names. The first three fall on both
    // sides of the limits in judgeConfiguration (8, 8 and 64). Shapes 0 to 5 stay small.
    int shape = r_.below(10);
    int enqplexes = shape == 6 ? r_.between(8, 9) : r_.between(1, 3);
    for (int e = 0; e < enqplexes; ++e) enqplexes_.push_back(makeEnqplex(e, shape));
    writeNodes();
    writeMxcfsys();
    writeSummaryTables();
    writeEnqueues();
    judgeConfiguration();
    int plexhubs = 0, systems = 0, resources = 0;
    for (const Enqplex& e : enqplexes_) {
      plexhubs += static_cast<int>(e.plexhubs.size());
      for (const PlexHub& p : e.plexhubs) systems += static_cast<int>(p.systems.size());
      resources += static_cast<int>(e.resources.size());
    }
    // Offline PlexHubs count here as well. A node that starts with ':' has an empty name before
    // it.
    for (const Enqplex& e : enqplexes_)
      for (const PlexHub& p : e.plexhubs) {
        if (p.node[0] == ':') hub_.blankNames = true;
        for (const System& s : p.systems)
          if (s.name.value_or("").empty()) hub_.blankNames = true;
      }
    hub_.shape = std::to_string(enqplexes) + " enqplexes, " + std::to_string(plexhubs) + " PlexHubs (" +
                 std::to_string(hub_.plexhubThrus.size()) + " online), " + std::to_string(systems) + " systems, " +
                 std::to_string(resources) + " resources" + (hub_.blankNames ? ", blank names" : "");
    return hub_;
  }

 private:
  void line(const std::string& s) { hub_.script += s + "\n"; }

  Enqplex makeEnqplex(int e, int shape) {
    Enqplex x;
    int kind = r_.below(14);
    // Only one enqplex may go without a name; a later draw of 0 falls through to the plain "EQ"
    // name.
    if (kind == 0 && !defaultTaken_) {
      defaultTaken_ = true;  // the default enqplex, "*DEFAULT"
    } else if (kind == 1) {
      x.name = "EQ" + std::to_string(e) + "ABCDE";  // exactly 8
      x.name.resize(8, 'Z');
    } else if (kind == 2 && r_.chance(3)) {
      x.name = "EQ" + std::to_string(e) + "ABCDEFG";  // 9 characters: too long
      // With e = 0 the text is "EQ0ABCDEFG", 10 characters, and the resize cuts it to the 9 of
      // "EQ0ABCDEF".
      x.name.resize(9, 'Z');
    } else if (kind == 3) {
      x.name = "E'Q" + std::to_string(e);
    } else {
      x.name = "EQ" + std::to_string(e);
    }
    if (r_.chance(2)) x.mimJob = "MIM" + std::to_string(e);
    int plexhubs = shape == 7 && e == 0 ? r_.between(8, 9) : r_.between(1, 3);
    // Zero means that no total is set and each PlexHub draws its own number of systems.
    int systemsTotal = shape == 8 && e == 0 ? r_.between(63, 65) : 0;
    for (int p = 0; p < plexhubs; ++p) x.plexhubs.push_back(makePlexHub(x, e, p));
    // Systems: a few per PlexHub, or 63 to 65 dealt over the enqplex.
    for (size_t p = 0; p < x.plexhubs.size(); ++p) {
      // The remainder goes to the first PlexHubs: 64 systems over 3 PlexHubs become 22, 21 and 21.
      // Either way each PlexHub gets at least one system, which makeResource relies on.
      int n = systemsTotal ? systemsTotal / plexhubs + (static_cast<int>(p) < systemsTotal % plexhubs ? 1 : 0)
                           : r_.between(1, 3);
      for (int i = 0; i < n; ++i) x.plexhubs[p].systems.push_back(makeSystem(x));
    }
    int resources = shape == 9 && e == 0 ? r_.between(13, 18) : r_.below(6);
    for (int i = 0; i < resources; ++i) x.resources.push_back(makeResource(x, i, shape == 9 && e == 0));
    return x;
  }

  PlexHub makePlexHub(const Enqplex&, int e, int p) {
    PlexHub h;
    std::string plx;
    switch (r_.below(16)) {
      case 0:
        plx = "";
        break;  // blank PlexHub name
      case 1:
        // "PLEXLONG00" and "PLEXLONG01" both cut to "PLEXLONG", so judgeConfiguration counts two
        // such PlexHubs of an enqplex as one name.
        plx = "PLEXLONG" + std::to_string(e) + std::to_string(p);
        break;  // cut to 8
      case 2:
        plx = "P'" + std::to_string(e) + std::to_string(p);
        break;
      default:
        plx = "P" + std::to_string(e) + std::to_string(p);
        break;
    }
    h.node = plx + ":SYS" + std::to_string(p) + ":PLEXVIEW";
    // The serial number keeps through-nodes apart, so rows stored under one PlexHub are not mixed
    // with another's.
    h.thru = "GW" + std::to_string(++serial_) + (r_.chance(6) ? "'Q" : "");
    // Filling cannot make two equal, as the number is followed by X: "GW1X..." differs from
    // "GW12X...".
    if (r_.chance(5)) h.thru.resize(32, 'X');  // exactly the 32 characters of the field
    h.online = !r_.chance(8);
    return h;
  }

  System makeSystem(const Enqplex& x) {
    System s;
    // Kinds 0 to 3 give the blank and repeated names that can make a configuration invalid. A
    // repeat drawn while there is no name to repeat ends in the last branch as a fresh name.
    int kind = r_.below(30);
    std::vector<std::string> known;
    for (const PlexHub& p : x.plexhubs)
      for (const System& q : p.systems)
        if (q.name) known.push_back(*q.name);
    if (kind == 0)
      s.name = std::nullopt;  // null: a blank name
    else if (kind == 1)
      s.name = "";  // empty: a blank name
    else if (kind == 2 && !known.empty())
      s.name = known[static_cast<size_t>(r_.below(static_cast<int>(known.size())))];  // twice
    else if (kind == 3 && !allSystems_.empty())
      s.name =
          allSystems_[static_cast<size_t>(r_.below(static_cast<int>(allSystems_.size())))];  // in another enqplex too
    else if (kind == 4)
      s.name = "S'" + std::to_string(++serial_);
    else
      s.name = "S" + std::to_string(++serial_);
    s.mimFlip = r_.chance(40);
    // The list takes in names of the enqplex being built too, so kind 3 can also repeat a name
    // within it.
    if (s.name) allSystems_.push_back(*s.name);
    return s;
  }

  Resource makeResource(const Enqplex& x, int i, bool longNames) {
    Resource res;
    res.major = kMajors[r_.below(6)];
    int len = longNames ? r_.between(200, 255) : r_.between(1, 40);
    std::string minor = "R" + std::to_string(i) + ".";
    while (static_cast<int>(minor.size()) < len) {
      int c = r_.below(40);
      // Draws 0 and 1 give a quote and a blank, one in forty each; 2 to 25 give C to Z, and 26 to
      // 39 give A to N.
      minor += c == 0 ? '\'' : c == 1 ? ' ' : static_cast<char>('A' + c % 26);
    }
    // Short lengths cut into the prefix: length 1 leaves just "R", so two resources can end up
    // with the same name.
    minor.resize(static_cast<size_t>(len));
    if (r_.chance(8)) minor += "  ";  // trailing blanks: the same resource as without
    // Caps the name after the blanks are added: 254 characters and two blanks make 256, cut to
    // 255.
    if (minor.size() > 255) minor.resize(255);
    res.minor = minor;
    int systems = 0;
    for (const PlexHub& p : x.plexhubs) systems += static_cast<int>(p.systems.size());
    int tasks = r_.between(1, 4);
    for (int t = 0; t < tasks; ++t) {
      Task k;
      // Tasks draw from the systems of the whole enqplex, so a resource can be held on one
      // PlexHub's system and waited for on another's.
      k.system = r_.below(systems);
      k.job = "J" + std::to_string(++serial_);
      k.owner = r_.chance(2);
      k.type = r_.below(2);
      k.asid = r_.below(65536);
      // Owners wait 0; waiters may get a time of zero or below.
      k.waittime = k.owner ? 0 : r_.between(-5, 5000);
      k.enqpflag = r_.chance(4) ? 128 : 0;
      res.tasks.push_back(k);
    }
    return res;
  }

  // The node directory: PlexHubs, W nodes, a node of the hub itself.
  void writeNodes() {
    const std::string plexAff = "'1000000000000000000000000000000000000000000'";
    const std::string wAff = "'W000000000000000000000000000000000000000000'";
    line("INSERT INTO INODESTS VALUES ('HUB01:HUB', 'HUB01:HUB', '0000000000000000000000000000000000000000001', 'Y');");
    // judgeConfiguration walks enqplexes and PlexHubs in this same order, and its first error
    // depends on it; the two loops have to change together.
    for (Enqplex& x : enqplexes_)
      for (PlexHub& p : x.plexhubs) {
        line("INSERT INTO INODESTS VALUES (" + sql(p.node) + ", " + sql(p.thru) + ", " + plexAff + ", " +
             (p.online ? "'Y'" : "'N'") + ");");
        if (p.online) hub_.plexhubThrus.push_back(p.thru);
      }
    for (Enqplex& x : enqplexes_)
      for (PlexHub& p : x.plexhubs)
        for (System& s : p.systems) {
          // One system in ten gets no W node and one in ten an offline one. Both leave `thru`
          // empty, and writeEnqueues then writes no tables for that system.
          int kind = r_.below(10);
          if (kind == 0) continue;  // no W node
          std::string node = s.name.value_or("") + ":AGT";
          std::string thru = "T" + std::to_string(++serial_);
          bool online = kind != 1;
          line("INSERT INTO INODESTS VALUES (" + sql(node) + ", " + sql(thru) + ", " + wAff + ", " +
               (online ? "'Y'" : "'N'") + ");");
          if (online) s.thru = thru;
        }
  }

  std::string enqplexText(const Enqplex& x, const System& s) const {
    // The != between two bools is an exclusive or. In EQ0 with job MIM0, a normal system gives
    // "EQ0.MIM0" and a flipped one "EQ0"; without a job, a normal one gives "EQ0" and a flipped
    // one "EQ0.MIMX".
    bool mim = !x.mimJob.empty() != s.mimFlip;
    return x.name + (mim ? "." + (x.mimJob.empty() ? std::string("MIMX") : x.mimJob) : "");
  }

  void writeMxcfsys() {
    // Offline PlexHubs get their rows too, though judgeConfiguration passes over them.
    for (const Enqplex& x : enqplexes_)
      for (const PlexHub& p : x.plexhubs)
        for (const System& s : p.systems)
          line(
              "INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, MON_INTVL, OPR_INTVL, STATUS, MVSVERS, ORIGINNODE, ENQPLEX) "
              "VALUES (" +
              sql(p.thru) + ", " + sql(s.name) + ", 60, " + (r_.chance(5) ? "NULL" : "30") + ", 'ACTIVE', 'SP7.2.4', " +
              sql(s.name.value_or("") + ":AGT") + ", " + sql(enqplexText(x, s)) + ");");
  }

  Text someText(const std::string& base) {
    // One value in ten is NULL, and the small range of numbers makes repeated values likely.
    if (r_.chance(10)) return std::nullopt;
    return base + (r_.chance(8) ? "'" : "") + std::to_string(r_.below(100));
  }
  std::string someInt(int lo, int hi) { return r_.chance(10) ? "NULL" : std::to_string(r_.between(lo, hi)); }

  void writeSummaryTables() {
    for (const Enqplex& x : enqplexes_)
      for (const PlexHub& p : x.plexhubs) {
        // The name is padded before the suffix is joined: PlexHub P00 gives "P00", five blanks,
        // then ":SYS:MVS".
        std::string at = sql(p.thru), origin = sql(nameOfNode(p.node) + ":SYS:MVS");
        // Draws 0 to 3 rows, the count being drawn once at the start of the loop; a PlexHub
        // without rows in a table is a normal case.
        for (int i = r_.below(4); i > 0; --i)
          line("INSERT INTO MCFSTRCT VALUES (" + at + ", " + origin + ", " + sql(someText("STR")) + ", " +
               sql(someText("CF")) + ", " + someInt(-10, 100000) + ", " + someInt(0, 1000) + ");");
        for (int i = r_.below(4); i > 0; --i)
          line("INSERT INTO VGRS_TABLE VALUES (" + at + ", " + origin + ", " + sql(someText("G")) + ", " +
               someInt(-10, 100000) + ", " + someInt(0, 1000) + ", " + someInt(0, 1000) + ");");
        for (int i = r_.below(4); i > 0; --i)
          line("INSERT INTO MDASD_SYS VALUES (" + at + ", " + origin + ", " + sql(someText("GROUP")) + ", " +
               someInt(-10, 100000) + ", " + sql(someText("V")) + ", " + someInt(0, 1000) + ");");
        for (int i = r_.below(4); i > 0; --i)
          line("INSERT INTO XCF_GROUP VALUES (" + at + ", " + origin + ", " + sql(someText("GRP")) + ", " +
               someInt(0, 1000) + ", " + someInt(-10, 100000) + ");");
        // The last three number columns draw from the full ranges of a signed 16-bit and two
        // signed 8-bit integers.
        for (int i = r_.below(5); i > 0; --i)
          line("INSERT INTO MSRVCLS VALUES (" + at + ", " + origin + ", " + sql(someText("CLS")) + ", " +
               someInt(1, 3) + ", " + someInt(-10, 100000) + ", " + someInt(0, 1000) + ", " + sql(someText("GOAL")) +
               ", " + someInt(-32768, 32767) + ", " + someInt(-128, 127) + ", " + someInt(-128, 127) + ");");
      }
  }

  // Every task is reported by the PlexHub of its system, by another PlexHub
  // of the enqplex as well, or by its system alone; a system's own tables
  // may hold it too, and now and then a task of another system.
  void writeEnqueues() {
    for (const Enqplex& x : enqplexes_) {
      // Flattens the systems in the order that Task::system indexes. The pointers stay valid
      // because the model no longer changes once writing has begun.
      std::vector<std::pair<const PlexHub*, const System*>> systems;
      for (const PlexHub& p : x.plexhubs)
        for (const System& s : p.systems) systems.push_back({&p, &s});
      std::map<const System*, std::vector<std::pair<const Resource*, const Task*>>> own;
      for (const Resource& res : x.resources)
        for (const Task& t : res.tasks) {
          auto [plexhub, system] = systems[static_cast<size_t>(t.system)];
          // 0 is the system's own PlexHub, 1 that one and a second report, 2 no PlexHub at all.
          int where = r_.below(3);
          if (where != 2) writeMglblenq(*plexhub, *system, res, t);
          if (where == 1) {
            // The draw includes the task's own PlexHub, so in an enqplex with a single PlexHub the
            // task is reported twice by it.
            const PlexHub& other = x.plexhubs[static_cast<size_t>(r_.below(static_cast<int>(x.plexhubs.size())))];
            writeMglblenq(other, *system, res, t);
          }
          if (where == 2 || r_.chance(3)) own[system].push_back({&res, &t});
          // Puts the task into the tables of a system drawn at random, while its row still names
          // the system it belongs to.
          if (r_.chance(12))
            own[systems[static_cast<size_t>(r_.below(static_cast<int>(systems.size())))].second].push_back({&res, &t});
        }
      for (const auto& [system, tasks] : own) {
        // A task that only its own system knows leaves no row at all when that system is skipped
        // here, unless the draw above also gave it to a system that can be asked.
        if (system->thru.empty()) continue;  // nobody can ask it
        std::map<const Resource*, int> ribs;
        for (const auto& [res, t] : tasks) {
          // One number per resource and system ties the ENQ_TASKS rows to their ENQ_RESRC row,
          // which is written only the first time. ++serial_ runs on every pass, so numbers are
          // skipped for a resource already listed.
          auto [it, fresh] = ribs.try_emplace(res, ++serial_);
          if (fresh)
            line("INSERT INTO ENQ_RESRC VALUES (" + sql(system->thru) + ", " + sql(it->second) + ", " +
                 sql(res->major) + ", " + sql(res->minor) + ");");
          const System& owner = *systems[static_cast<size_t>(t->system)].second;
          line("INSERT INTO ENQ_TASKS VALUES (" + sql(system->thru) + ", " + sql(it->second) + ", " +
               (t->owner ? "1" : "2") + ", " + sql(t->job) + ", 0, " + sql(t->type) + ", " + sql(t->asid) + ", " +
               sql(owner.name) + ", " + sql(t->waittime) + ", " + sql(t->enqpflag) + ");");
        }
      }
    }
  }

  void writeMglblenq(const PlexHub& at, const System& s, const Resource& res, const Task& t) {
    // The job goes into one of two neighbouring columns, the first for an owner and the second for
    // a waiter; the other gets an empty string, not NULL.
    line("INSERT INTO MGLBLENQ VALUES (" + sql(at.thru) + ", " + sql(res.major) + ", " + sql(res.minor) + ", " +
         someInt(0, 9) + ", " + someInt(0, 9) + ", " + someInt(0, 9999) + ", " + sql(t.owner ? Text(t.job) : Text("")) +
         ", " + sql(t.owner ? Text("") : Text(t.job)) + ", " + sql(s.name) + ", " + someInt(0, 1) + ", " + sql(t.type) +
         ", " + sql(t.asid) + ", " + sql(t.waittime) + ", 'YES', " + sql(s.name.value_or("") + ":AGT") + ", " +
         sql(t.enqpflag) + ");");
  }

  // The merge view's configuration rules, over the MXCFSYS rows of the
  // online PlexHubs in node directory order.
  void judgeConfiguration() {
    struct Entry {
      std::set<std::string> plexhubs, systems;
      bool mim = false;
    };
    std::map<std::string, Entry> entries;
    std::vector<std::string> order;
    // Each caller returns at once, so the first broken rule met is the one reported. The order of
    // the checks below therefore decides the message.
    auto invalid = [&](const std::string& why) {
      if (hub_.configValid) hub_.configError = why;
      hub_.configValid = false;
    };
    for (const Enqplex& x : enqplexes_)
      for (const PlexHub& p : x.plexhubs) {
        if (!p.online) continue;
        for (const System& s : p.systems) {
          std::string text = enqplexText(x, s);
          size_t n = 0;
          while (n < text.size() && n < 8 && text[n] != '.' && text[n] != ' ') ++n;
          // "EQ0ABCDEF" stops at n = 8 with 'F' next and is too long; "EQ0ABCDE.MIM0" has the
          // point there and passes.
          if (n == 8 && text.size() > 8 && text[8] != '.' && text[8] != ' ')
            return invalid("enqplex name " + text + " longer than 8");
          std::string name = n == 0 ? "*DEFAULT" : padded8(text.substr(0, n));
          // A point counts as naming a MIM only when a character other than a blank follows it.
          bool mim = n < text.size() && text[n] == '.' && text.size() > n + 1 && text[n + 1] != ' ';
          auto [it, fresh] = entries.try_emplace(name);
          if (fresh) order.push_back(name);
          if (entries.size() > 8) return invalid("a ninth enqplex");
          Entry& e = it->second;
          // A set of cut names: PlexHubs whose names agree in the first 8 characters take one
          // place of the eight.
          e.plexhubs.insert(nameOfNode(p.node));
          if (e.plexhubs.size() > 8) return invalid("a ninth PlexHub in " + name);
          // NULL and an empty name both become eight blanks, so two blank systems in one enqplex
          // are a repeated name.
          std::string sys = padded8(s.name.value_or(""));
          if (!e.systems.insert(sys).second) return invalid("system '" + sys + "' twice in " + name);
          if (e.systems.size() > 64) return invalid("a 65th system in " + name);
          // The size is 1 only right after the first system went in; that one sets the choice the
          // others must match.
          if (e.systems.size() == 1)
            e.mim = mim;
          else if (e.mim != mim)
            return invalid("MIM named by some systems of " + name + " only");
          for (const auto& [other, oe] : entries)
            if (other != name && oe.systems.count(sys)) return invalid("system '" + sys + "' in two enqplexes");
        }
      }
  }

  Random r_;
  RandomHub hub_;
  std::vector<Enqplex> enqplexes_;
  std::vector<std::string> allSystems_;
  bool defaultTaken_ = false;
  // Shared by through-nodes, system names, jobs and resource numbers, so a number handed out for
  // one is not used again for another.
  int serial_ = 0;
};

}  // namespace

// A Builder serves for one build: a second call would append to the same script and model.
RandomHub makeRandomHub(uint64_t seed) { return Builder(seed).build(); }

}  // namespace sweeps
