// schema_pages.cpp - the schema table of an SQLite file, read page by page.
//
// The file format's b-tree of table 1 (the schema table): page 1 after the
// 100-byte file header, interior pages (type 5) pointing to leaf pages
// (type 13) whose cells are records (type, name, tbl_name, rootpage, sql).
#include "hub/store/schema_pages.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hub::server {
namespace {

constexpr int kMaxDepth = 4;      // a schema of thousands of tables is asked of SQLite
constexpr int kMaxPages = 256;    // and so is a tree that loops on itself
constexpr uint8_t kInterior = 5;  // page types of a table b-tree
constexpr uint8_t kLeaf = 13;

uint32_t bigEndian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

class Reader {
 public:
  Reader(sqlite3_file* file, uint32_t pageSize, uint32_t usable, uint32_t pages,
         const std::function<bool(const SchemaEntry&)>& each)
      : file_(file), pageSize_(pageSize), usable_(usable), pages_(pages), each_(each), page_(pageSize) {}

  bool table(uint32_t pageNumber, int depth) {
    if (depth > kMaxDepth || pageNumber < 1 || pageNumber > pages_ || ++pagesRead_ > kMaxPages) return false;
    std::vector<uint8_t>& page = page_;
    if (file_->pMethods->xRead(file_, page.data(), static_cast<int>(pageSize_),
                               static_cast<sqlite3_int64>(pageNumber - 1) * pageSize_) != SQLITE_OK)
      return false;
    const uint32_t head = pageNumber == 1 ? 100 : 0;
    const uint8_t type = page[head];
    const uint32_t cells = bigEndian(&page[head + 3], 2);
    const uint32_t pointers = head + (type == kInterior ? 12 : 8);
    if ((type != kInterior && type != kLeaf) || pointers + 2 * cells > usable_) return false;
    if (type == kInterior) {
      // The children are read after this page's pointers are taken: the
      // page buffer is reused.
      std::vector<uint32_t> children;
      for (uint32_t i = 0; i < cells; ++i) {
        uint32_t at = bigEndian(&page[pointers + 2 * i], 2);
        if (at + 4 > usable_) return false;
        children.push_back(bigEndian(&page[at], 4));
      }
      children.push_back(bigEndian(&page[head + 8], 4));
      for (uint32_t child : children)
        if (!table(child, depth + 1)) return false;
      return true;
    }
    for (uint32_t i = 0; i < cells; ++i)
      if (!cell(bigEndian(&page[pointers + 2 * i], 2))) return false;
    return true;
  }

 private:
  // A varint at `at` of the page, before `end`; false past it.
  bool varint(uint32_t* at, uint32_t end, uint64_t* v) const {
    *v = 0;
    for (int i = 0; i < 9; ++i) {
      if (*at >= end) return false;
      uint8_t b = page_[(*at)++];
      if (i == 8) {
        *v = *v << 8 | b;
        return true;
      }
      *v = *v << 7 | (b & 0x7f);
      if (!(b & 0x80)) return true;
    }
    return true;
  }

  bool cell(uint32_t at) {
    uint64_t size = 0, rowid = 0;
    if (!varint(&at, usable_, &size) || !varint(&at, usable_, &rowid)) return false;
    // A record longer than a page keeps its end on overflow pages.
    if (size > usable_ - 35 || at + size > usable_) return false;
    const uint32_t end = at + static_cast<uint32_t>(size);
    uint32_t header = at;
    uint64_t headerSize = 0;
    if (!varint(&header, end, &headerSize) || headerSize > size) return false;
    const uint32_t headerEnd = at + static_cast<uint32_t>(headerSize);
    uint32_t body = headerEnd;
    // type, name, tbl_name, rootpage, sql: text but for rootpage.
    std::string_view columns[5];
    int64_t rootPage = -1;
    for (int c = 0; c < 5; ++c) {
      uint64_t serial = 0;
      if (header >= headerEnd || !varint(&header, headerEnd, &serial)) return false;
      static constexpr uint32_t kIntegerBytes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
      uint64_t bytes = serial < 10 ? kIntegerBytes[serial] : serial < 12 ? 0 : (serial - 12) / 2;
      if (serial == 10 || serial == 11 || body + bytes > end) return false;
      if (serial >= 13 && serial % 2 == 1)
        columns[c] = std::string_view(reinterpret_cast<const char*>(&page_[body]), bytes);
      else if (c == 3 && serial >= 1 && serial <= 4 && !(page_[body] & 0x80))  // a page number, four bytes at most
        rootPage = bigEndian(&page_[body], static_cast<int>(bytes));
      else if (c == 3 && (serial == 8 || serial == 9))
        rootPage = serial - 8;
      body += static_cast<uint32_t>(bytes);
    }
    return each_({columns[0], columns[1], columns[2], rootPage, columns[4]});
  }

  sqlite3_file* file_;
  uint32_t pageSize_, usable_, pages_;
  const std::function<bool(const SchemaEntry&)>& each_;
  std::vector<uint8_t> page_;
  int pagesRead_ = 0;
};

bool readHeld(sqlite3* db, const std::function<bool(const SchemaEntry&)>& each, uint32_t* pages) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
    return false;
  uint8_t header[100];
  sqlite3_int64 fileSize = 0;
  if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK ||
      file->pMethods->xFileSize(file, &fileSize) != SQLITE_OK)
    return false;
  if (std::memcmp(header, "SQLite format 3", 16) != 0) return false;
  uint32_t pageSize = bigEndian(header + 16, 2);
  if (pageSize == 1) pageSize = 65536;
  // Bytes 18 and 19: 1 for a rollback journal; 2 (WAL) may hold newer pages
  // in the log beside the file.  Byte 56: the text encoding, 1 for UTF-8.
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || header[18] != 1 || header[19] != 1 ||
      bigEndian(header + 56, 4) != 1 || header[20] >= pageSize - 480)
    return false;
  // The database's length as SQLite takes it: the header's count while the
  // header says it is current, else the file's.
  *pages = static_cast<uint32_t>(fileSize / pageSize);
  const uint32_t counted = bigEndian(header + 28, 4);
  if (counted != 0 && counted <= *pages && std::memcmp(header + 24, header + 92, 4) == 0) *pages = counted;
  return Reader(file, pageSize, pageSize - header[20], *pages, each).table(1, 0);
}

}  // namespace

SchemaPages readSchemaPages(sqlite3* db, const std::function<bool(const SchemaEntry&)>& each, uint32_t* pages) {
  // A statement that does not need the schema holds the file still while
  // it is read: its read transaction lasts until it is finalized (SQLite
  // rolls back first what a writer that died left).  A file SQLite cannot
  // read now fails it as a statement needing the schema would fail, with
  // the connection's error left as it said.
  sqlite3_stmt* hold = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA main.schema_version", -1, &hold, nullptr) != SQLITE_OK) return SchemaPages::Unread;
  if (sqlite3_step(hold) != SQLITE_ROW) {
    sqlite3_finalize(hold);
    return SchemaPages::Failed;
  }
  const bool read = readHeld(db, each, pages);
  sqlite3_finalize(hold);
  return read ? SchemaPages::Read : SchemaPages::Unread;
}

}  // namespace hub::server
