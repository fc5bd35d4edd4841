// The report of an installer database (a database, merge module or patch): a title line, the
// summary information, the list of tables with their row counts, then every table as an aligned
// grid. The database is read through libmsi (libmsi.so.0, bound at the first report and kept);
// without it, or for a file it cannot open, there is no report.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Writes the report of the file at `hostPath` (installer kind 1 database or merge module, 2
// patch; `displayName` the file's name as the user sees it, UTF-8) to `out` as UTF-8: 0
// written, 1 no report.
int MsiWriteReport(const char* hostPath, int kind, const char* displayName, FILE* out);
// Table names in report order: names beginning with '_' after all others, else without case.
int CompareMsiTableNames(const std::u16string& a, const std::u16string& b);
// One table as a grid: its name and row count, the column names, a line of dashes, a line a
// row; columns as wide as their longest text up to 40, a longer text pushing the rest of its
// line to the right until later columns take the overrun back.
void AppendMsiTable(std::u16string& out, const std::u16string& name, const std::vector<std::u16string>& columns,
                    const std::vector<std::vector<std::u16string>>& rows);
