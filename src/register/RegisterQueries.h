#pragma once

#include <string>
#include <vector>

#include "register/JointStore.h"
#include "register/SqlDatabase.h"

namespace kestrova {

// The statements of the register's queries, built from a filter: the text
// of the statement depends only on which fields are set, every value is a
// parameter.
//
// Matching rules, the same on both databases:
// - text fields match as a part of the column, without regard to ASCII
//   case (both sides lower-cased, see RegisterKey); the
//   search text looks in job, joint number, operator, machine id and
//   model, and passport; "machine" in machine id and model;
// - status matches at the start of the status text, so "Fail" finds every
//   "Fail(...)" and "complete" finds "Complete";
// - from and to are days ("YYYY-MM-DD"), both included; a joint whose
//   record holds no valid date matches neither;
// - family is one family; duplicatesOnly keeps joints with more files.
struct SqlStatement {
  std::string sql;
  std::vector<SqlValue> params;
};

// The columns a JointEntry is read from, in the order JointOfRow reads them.
const std::string& JointColumnsSql();
JointEntry JointOfRow(const SqlRow& row);

// " WHERE ..." (or "") with its parameters appended to params; -EINVAL with
// a sentence in error for a from/to that is not a day.
// Two ways to look for parts of texts, each the faster one in its case:
// - InRows: in each row as it is reached, e.g. going down the sort
//   column's index, which stops after a page when many joints match;
// - InKeys: first in the joints_keys index, which holds every text a
//   filter looks into and is far narrower than the rows, then the joints
//   found by id: when few joints match, this reads a fraction of what
//   going down the sort index to the end would.
// - InTextIndex (SQLite): the ids of the joints whose texts hold each
//   text of three characters or more, from the trigram index joints_text,
//   and only those joints read and looked at as InRows does; texts too
//   short for trigrams are looked for as InKeys does. The index only
//   narrows the candidates: what a filter finds is decided by the same
//   exact conditions as in the other two ways.
enum class TextSearch { InRows, InKeys, InTextIndex };

// The FTS5 query of the trigram index that finds every key holding text
// (and maybe a few more): some of the text's trigrams, each one a string
// literal (in double quotes, an inner double quote doubled), joined by
// AND; or "" when the index cannot tell, and the text is to be looked for
// without it: fewer than three characters (no trigram), a NUL (where the
// index stops reading) or bytes that are no UTF-8 (which the index would
// read otherwise than byte for byte).
std::string TextIndexQuery(const std::string& text);

// What the conditions of a filter are like.
struct FilterShape {
  bool substring = false;    // a condition looks for a part of a text
  bool textIndexed = false;  // (InTextIndex) a trigram index narrows the joints
};

int FilterSql(const JointFilter& filter, SqlDialect dialect, std::vector<SqlValue>& params, std::string& where,
              std::string& error, TextSearch search = TextSearch::InRows, FilterShape* shape = nullptr);

// A text as the key columns and the filter texts are compared: ASCII
// letters in lower case, every other byte as it is, so that both
// databases compare alike whatever their locale. The keys are written by
// the program (never by SQL's lower()) when a joint is added:
//   search_key   job, joint number, operator, machine id and model,
//                passport, one a line;
//   job_key, employee_key, pipe_key, folder_key (kept with the folder);
//   machine_key  machine id and model, one a line.
std::string RegisterKey(std::string text);

int PageStatement(const JointQuery& query, SqlDialect dialect, TextSearch search, SqlStatement& out, std::string& error,
                  FilterShape* shape = nullptr);
int CountStatement(const JointFilter& filter, SqlDialect dialect, TextSearch search, SqlStatement& out,
                   std::string& error, FilterShape* shape = nullptr);

}  // namespace kestrova
