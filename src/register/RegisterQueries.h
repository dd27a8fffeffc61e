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
//   case (the filter text is lower-cased here, the column by lower()); the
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
int FilterSql(const JointFilter& filter, SqlDialect dialect, std::vector<SqlValue>& params, std::string& where,
              std::string& error);

int PageStatement(const JointQuery& query, SqlDialect dialect, SqlStatement& out, std::string& error);
int CountStatement(const JointFilter& filter, SqlDialect dialect, SqlStatement& out, std::string& error);

}  // namespace kestrova
