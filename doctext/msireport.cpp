// The installer database report through libmsi, bound at run time.
#include "doctext/msireport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "platform/time.h"
#include "platform/wstr.h"

namespace {

// ---- The binding ----

struct GErrorRecord;
using Error = GErrorRecord*;
// The library's entry points as plain function pointers, with void* standing for each of its
// objects. In this code, what databaseNew, queryNew, queryFetch, queryColumnInfo, recordStream and
// summaryNew return is given back through objectUnref, and the text from recordString through
// free; the const text from summaryString is only read.
struct MSI {
  void* (*databaseNew)(const char*, unsigned, const char*, Error*);
  void* (*queryNew)(void*, const char*, Error*);
  int (*queryExecute)(void*, void*, Error*);
  void* (*queryFetch)(void*, Error*);
  int (*queryClose)(void*, Error*);
  void* (*queryColumnInfo)(void*, int, Error*);
  unsigned (*recordFieldCount)(const void*);
  char* (*recordString)(const void*, unsigned);
  int (*recordIsNull)(const void*, unsigned);
  void* (*recordStream)(void*, unsigned);
  void* (*summaryNew)(void*, unsigned, Error*);
  int (*summaryType)(void*, int, Error*);
  const char* (*summaryString)(void*, int, Error*);
  int (*summaryInt)(void*, int, Error*);
  unsigned long long (*summaryFiletime)(void*, int, Error*);
  void (*objectUnref)(void*);
  void (*free)(void*);
  void (*errorFree)(Error);
  long (*streamRead)(void*, void*, unsigned long, void*, Error*);
};

constexpr unsigned kReadOnly = 1, kPatch = 8;
constexpr int kColumnNames = 0, kColumnTypes = 1;
constexpr int kTypeEmpty = 0, kTypeInt = 1, kTypeFiletime = 3;
// Counted in UTF-16 units, not bytes: 268,435,456 of them.
constexpr size_t kReportLimit = 0x10000000;

// The cast takes its type from the slot, so nothing checks a signature against the library: a
// field of MSI must be declared exactly as the function it receives.
template <class F>
bool bind(HMODULE module, const char* name, F& slot) {
  slot = reinterpret_cast<F>(GetProcAddress(module, name));
  return slot != nullptr;
}

// The binding, made once: null when the library or one of its entry points is missing.
const MSI* binding() {
  static int state = 0;
  static MSI msi;
  if (state) return state > 0 ? &msi : nullptr;
  // Marked as failed before the attempt, so that an early return leaves -1 behind and later calls
  // answer null without loading again.
  state = -1;
  HMODULE module = LoadLibraryW(u"libmsi.so.0");
  if (!module) return nullptr;
  // The chain stops at the first name not found, leaving the slots after it null. That is harmless
  // only because the table is handed out in state 1 alone.
  const bool all = bind(module, "libmsi_database_new", msi.databaseNew) &&
                   bind(module, "libmsi_query_new", msi.queryNew) &&
                   bind(module, "libmsi_query_execute", msi.queryExecute) &&
                   bind(module, "libmsi_query_fetch", msi.queryFetch) &&
                   bind(module, "libmsi_query_close", msi.queryClose) &&
                   bind(module, "libmsi_query_get_column_info", msi.queryColumnInfo) &&
                   bind(module, "libmsi_record_get_field_count", msi.recordFieldCount) &&
                   bind(module, "libmsi_record_get_string", msi.recordString) &&
                   bind(module, "libmsi_record_is_null", msi.recordIsNull) &&
                   bind(module, "libmsi_record_get_stream", msi.recordStream) &&
                   bind(module, "libmsi_summary_info_new", msi.summaryNew) &&
                   bind(module, "libmsi_summary_info_get_property_type", msi.summaryType) &&
                   bind(module, "libmsi_summary_info_get_string", msi.summaryString) &&
                   bind(module, "libmsi_summary_info_get_int", msi.summaryInt) &&
                   bind(module, "libmsi_summary_info_get_filetime", msi.summaryFiletime) &&
                   bind(module, "g_object_unref", msi.objectUnref) && bind(module, "g_free", msi.free) &&
                   bind(module, "g_error_free", msi.errorFree) &&
                   bind(module, "g_input_stream_read", msi.streamRead);
  if (!all) {
    FreeLibrary(module);
    return nullptr;
  }
  state = 1;
  return &msi;
}

// An error the library reported, dropped.
struct ErrorSlot {
  const MSI& msi;
  Error error = nullptr;
  // Taking the address of a slot yields the inner pointer, emptied first: GLib expects an error
  // location to hold null before a call. One slot can thus serve many calls, and after each it
  // tells of that call alone.
  Error* operator&() {
    clear();
    return &error;
  }
  void clear() {
    if (error) msi.errorFree(error);
    error = nullptr;
  }
  ~ErrorSlot() { clear(); }
};

// ---- The report ----

// The report's text; once an append would pass the limit every later one is ignored.
struct TEXTSINK {
  std::u16string text;
  bool failed = false;
  void append(std::u16string_view units) {
    if (failed) return;
    // The piece that would pass the limit is dropped whole, never cut, and the flag keeps a
    // shorter later piece from landing after the gap.
    if (text.size() + units.size() > kReportLimit) {
      failed = true;
      return;
    }
    text += units;
  }
  void spaces(size_t n) {
    while (n) {
      const size_t piece = std::min<size_t>(n, 40);
      append(std::u16string(piece, u' '));
      n -= piece;
    }
  }
  // A formatted line of at most 511 units; a longer one is left out.
  void line(const std::u16string& formatted) {
    if (formatted.size() <= 511) append(formatted);
  }
};

std::u16string fromUtf8(const char* text) { return text ? utf8ToWide(text) : std::u16string(); }

// A cell's text with control characters written as escapes.
std::u16string escaped(const std::u16string& text) {
  // A raw line break or tab in a cell would break the grid's one line per row. A unit of value 1
  // becomes the four characters \x01; units from 0x20 up pass unchanged.
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'\r') out += u"\\r";
    else if (c == u'\n') out += u"\\n";
    else if (c == u'\t') out += u"\\t";
    else if (c < 0x20) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
      out += utf8ToWide(hex);
    } else {
      out += c;
    }
  }
  return out;
}

// The result of one query. `names` and `binary` run in parallel, and each row holds one cell per
// name, which AppendMsiTable relies on when it indexes rows by column.
struct MSIQUERY {
  std::vector<std::u16string> names;
  std::vector<bool> binary;
  std::vector<std::vector<std::u16string>> rows;
};

// The library's text is copied before it is freed; a null text gives an empty cell.
std::u16string GetMsiFieldText(const MSI& msi, void* record, unsigned field) {
  char* text = msi.recordString(record, field);
  std::u16string out = escaped(fromUtf8(text));
  if (text) msi.free(text);
  return out;
}

// The size of a stream cell, read to its end.
unsigned long long streamSize(const MSI& msi, void* record, unsigned field) {
  void* stream = msi.recordStream(record, field);
  if (!stream) return 0;
  unsigned long long total = 0;
  std::vector<char> buffer(65536);
  ErrorSlot error{msi};
  for (;;) {
    // Zero is the end of the stream and a negative number a failed read; either ends the loop, and
    // the bytes counted so far are the answer.
    const long n = msi.streamRead(stream, buffer.data(), buffer.size(), nullptr, &error);
    if (n <= 0) break;
    total += static_cast<unsigned long long>(n);
  }
  msi.objectUnref(stream);
  return total;
}

// True when the query ran and told at least one column, so a table without rows still succeeds. On
// false, `result` is empty, whatever it held before.
bool RunMsiQuery(const MSI& msi, void* database, const std::string& sql, MSIQUERY& result) {
  result = MSIQUERY{};
  ErrorSlot error{msi};
  void* query = msi.queryNew(database, sql.c_str(), &error);
  if (!query) return false;
  bool ok = msi.queryExecute(query, nullptr, &error) != 0;
  void* names = ok ? msi.queryColumnInfo(query, kColumnNames, &error) : nullptr;
  void* types = ok ? msi.queryColumnInfo(query, kColumnTypes, &error) : nullptr;
  const unsigned columns = names && types ? msi.recordFieldCount(names) : 0;
  // Covers a failed execution too: the column records are then never asked for, and the count
  // stays 0.
  ok = columns > 0;
  // Record fields count from 1 and the vectors from 0, hence binary[i - 1] below.
  for (unsigned i = 1; ok && i <= columns; ++i) {
    result.names.push_back(GetMsiFieldText(msi, names, i));
    const std::u16string type = GetMsiFieldText(msi, types, i);
    // A type text beginning with 'v' in either case marks a stream column, whose cells show a size
    // such as "[1024 bytes]" instead of their content.
    result.binary.push_back(!type.empty() && (type[0] == u'v' || type[0] == u'V'));
  }
  while (ok) {
    void* row = msi.queryFetch(query, &error);
    if (!row) break;
    std::vector<std::u16string> cells;
    for (unsigned i = 1; i <= columns; ++i) {
      // Null is tested first, so a missing stream shows as an empty cell and not as "[0 bytes]".
      if (msi.recordIsNull(row, i)) cells.emplace_back();
      else if (result.binary[i - 1]) cells.push_back(utf8ToWide("[" + std::to_string(streamSize(msi, row, i)) + " bytes]"));
      else cells.push_back(GetMsiFieldText(msi, row, i));
    }
    result.rows.push_back(std::move(cells));
    msi.objectUnref(row);
  }
  if (types) msi.objectUnref(types);
  if (names) msi.objectUnref(names);
  msi.queryClose(query, &error);
  msi.objectUnref(query);
  if (!ok) result = MSIQUERY{};
  return ok;
}

// Pads on the right up to `width`; a longer label is kept whole and pushes what follows it to the
// right.
std::u16string padded(const char16_t* label, size_t width) {
  std::u16string out = label;
  if (out.size() < width) out.append(width - out.size(), u' ');
  return out;
}

void AppendMsiSummary(const MSI& msi, TEXTSINK& sink, void* database, bool patch) {
  ErrorSlot error{msi};
  void* summary = msi.summaryNew(database, 0, &error);
  // Without summary information only this section is missing; the caller goes on with the tables.
  if (!summary) return;
  sink.append(u"\r\nSummary information\r\n");
  struct ROW {
    int id;
    const char16_t* label;
    // Null where the plain label serves a patch as well.
    const char16_t* patchLabel;
  };
  static constexpr ROW kRows[] = {
      {2, u"Title", nullptr},
      {3, u"Subject", nullptr},
      {4, u"Author", nullptr},
      {5, u"Keywords", nullptr},
      {6, u"Comments", nullptr},
      {7, u"Template (platform;languages)", u"Template (target products)"},
      {8, u"Last saved by", u"Last saved by (transforms)"},
      {9, u"Revision number (package code)", u"Revision number (patch codes)"},
      {12, u"Created", nullptr},
      {13, u"Last saved", nullptr},
      {14, u"Page count (schema)", nullptr},
      {15, u"Word count (source type)", nullptr},
      {16, u"Character count", nullptr},
      {18, u"Creating application", nullptr},
      {19, u"Security", nullptr},
      {1, u"Codepage", nullptr},
  };
  // Rows come out in the order of the table above, not by id, which puts the codepage (id 1) last.
  for (const ROW& row : kRows) {
    const int type = msi.summaryType(summary, row.id, &error);
    // The slot was emptied as it was passed, so an error seen here belongs to this property; it
    // skips that row alone.
    if (error.error || type == kTypeEmpty) continue;
    std::u16string value;
    if (type == kTypeFiletime) {
      const unsigned long long t = msi.summaryFiletime(summary, row.id, &error);
      // The 64-bit time is split into its low and high halves. It is printed without conversion to
      // local time, and one that cannot be converted leaves the value empty beside its label.
      FILETIME ft{DWORD(t), DWORD(t >> 32)};
      SYSTEMTIME st{};
      if (FileTimeToSystemTime(&ft, &st)) {
        char text[40];
        snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                 st.wMinute, st.wSecond);
        value = utf8ToWide(text);
      }
    } else if (type == kTypeInt) {
      const int n = msi.summaryInt(summary, row.id, &error);
      value = utf8ToWide(std::to_string(n));
      // Each bit adds its own words: 10 is 8 + 2, so bit 1 is clear and it reads "10  long names,
      // compressed, no elevation needed".
      if (row.id == 15) {
        value += n & 1 ? u"  short names" : u"  long names";
        value += n & 2 ? u", compressed" : u", uncompressed";
        if (n & 4) value += u", administrative image";
        if (n & 8) value += u", no elevation needed";
      } else if (row.id == 19) {
        if (n == 2) value += u"  read-only recommended";
        else if (n == 4) value += u"  read-only enforced";
      }
    } else {
      value = fromUtf8(msi.summaryString(summary, row.id, &error));
      if (value.size() > 1023) value.resize(1023);
    }
    error.clear();
    sink.append(u"  " + padded(patch && row.patchLabel ? row.patchLabel : row.label, 32));
    sink.append(value);
    sink.append(u"\r\n");
  }
  msi.objectUnref(summary);
}

}  // namespace

// The underscore decides first, then the lower-cased units, then the length: "Feature" comes
// before "FeatureComponents", and "_Validation" after both. Names that differ only in case give 0,
// which MsiWriteReport uses to test a file extension.
int CompareMsiTableNames(const std::u16string& a, const std::u16string& b) {
  const bool ua = !a.empty() && a[0] == u'_', ub = !b.empty() && b[0] == u'_';
  if (ua != ub) return ua ? 1 : -1;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = towlower(a[i]), y = towlower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Each row must have at least as many cells as there are columns, since row[c] is read without a
// check.
void AppendMsiTable(std::u16string& out, const std::u16string& name, const std::vector<std::u16string>& columns,
                    const std::vector<std::vector<std::u16string>>& rows) {
  const size_t n = rows.size();
  out += u"\r\n" + name + u"  (" + utf8ToWide(std::to_string(n)) + (n == 1 ? u" row)\r\n" : u" rows)\r\n");
  std::vector<size_t> width(columns.size());
  for (size_t c = 0; c < columns.size(); ++c) {
    width[c] = columns[c].size();
    for (const auto& row : rows) width[c] = std::max(width[c], row[c].size());
    width[c] = std::min<size_t>(width[c], 40);
  }
  // `carry` is how far the line has run past its columns. With widths 40 and 20, a first text of
  // 45 leaves a carry of 5; a second text of 10 fits, as 10 + 5 <= 20, and gets 20 - 10 - 5 + 2 =
  // 7 spaces. The third column then starts at 64, as on every aligned line.
  auto line = [&](auto cell) {
    out += u"  ";
    size_t carry = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
      const std::u16string text = cell(c);
      out += text;
      // The last cell gets no padding, so lines do not end in filler spaces.
      if (c + 1 == columns.size()) break;
      if (text.size() + carry <= width[c]) {
        out.append(width[c] - text.size() - carry + 2, u' ');
        carry = 0;
      } else {
        out += u"  ";
        carry = text.size() + carry - width[c];
      }
    }
    out += u"\r\n";
  };
  line([&](size_t c) { return columns[c]; });
  line([&](size_t c) { return std::u16string(width[c], u'-'); });
  for (const auto& row : rows) line([&](size_t c) { return row[c]; });
}

int MsiWriteReport(const char* hostPath, int kind, const char* displayName, FILE* out) {
  if (kind != 1 && kind != 2) return 1;
  const MSI* bound = binding();
  if (!bound) return 1;
  const MSI& msi = *bound;
  ErrorSlot error{msi};
  void* database = msi.databaseNew(hostPath, kReadOnly | (kind == 2 ? kPatch : 0), nullptr, &error);
  if (!database) return 1;
  TEXTSINK sink;
  const std::u16string name = fromUtf8(displayName);
  const size_t dot = name.rfind(u'.');
  // The extension is compared with its dot and without case, so "X.MSM" counts as a merge module;
  // for kind 2 the title says patch whatever the extension.
  const bool module = dot != std::u16string::npos && CompareMsiTableNames(name.substr(dot), u".msm") == 0;
  sink.line(name + u" - Windows Installer " + (kind == 2 ? u"patch" : module ? u"merge module" : u"database") +
            u"\r\n");
  AppendMsiSummary(msi, sink, database, kind == 2);
  MSIQUERY tables;
  // When the table names cannot be read, the report still goes out with its title and summary.
  if (RunMsiQuery(msi, database, "SELECT `Name` FROM `_Tables`", tables)) {
    std::vector<std::u16string> names;
    for (const auto& row : tables.rows)
      if (!row.empty() && !row[0].empty()) names.push_back(row[0]);
    std::sort(names.begin(), names.end(),
              [](const std::u16string& a, const std::u16string& b) { return CompareMsiTableNames(a, b) < 0; });
    // Added after the sort, so these two stay at the end in this order.
    names.push_back(u"_Streams");
    names.push_back(u"_Storages");
    std::vector<std::pair<std::u16string, size_t>> listed;
    // The grids are gathered apart because the list of tables, with its total and row counts,
    // stands before them and is known only once every query has run.
    std::u16string grids;
    unsigned queried = 0;
    for (const std::u16string& table : names) {
      // A backquote would end the quoted name inside the SQL text. Such a name, or one over 200
      // units, is listed with 0 rows but neither queried nor counted in the total.
      if (table.find(u'`') != std::u16string::npos || table.size() > 200) {
        listed.emplace_back(table, 0);
        continue;
      }
      const std::string utf8 = wideToUtf8(table);
      const std::string sql = table == u"_Storages" ? "SELECT `Name` FROM `" + utf8 + "`"
                                                   : "SELECT * FROM `" + utf8 + "`";
      MSIQUERY q;
      // A table whose query fails appears neither in the list nor among the grids.
      if (!RunMsiQuery(msi, database, sql, q)) continue;
      listed.emplace_back(table, q.rows.size());
      ++queried;
      // Checked before each table, so the text can pass the limit by the last grid added; this
      // bounds memory, while the test before the final append decides whether the grids are used.
      if (grids.size() < kReportLimit) AppendMsiTable(grids, table, q.names, q.rows);
    }
    sink.line(u"\r\nTables (" + utf8ToWide(std::to_string(queried)) + u")\r\n");
    for (const auto& [table, rows] : listed) {
      char count[16];
      snprintf(count, sizeof count, "%7zu", rows);
      sink.line(u"  " + padded(table.c_str(), 32) + utf8ToWide(count) + u"\r\n");
    }
    // The grids go in all together or not at all; when they do not fit, the list with its row
    // counts remains.
    if (!sink.failed && sink.text.size() + grids.size() <= kReportLimit) sink.append(grids);
  }
  msi.objectUnref(database);
  // The text can be empty although the database opened: a title line over 511 units is left out,
  // and the summary and tables may have given nothing.
  if (sink.text.empty()) return 1;
  const std::string utf8 = wideToUtf8(sink.text);
  fwrite(utf8.data(), 1, utf8.size(), out);
  // The flush brings out write errors still held in the buffer. `out` stays open for the caller.
  return fflush(out) == 0 ? 0 : 1;
}
