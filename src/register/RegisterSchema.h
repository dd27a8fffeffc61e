#pragma once

#include <string>
#include <vector>

#include "register/SqlDatabase.h"

namespace kestrova {

// The register's schema and its numbered migrations, the same tables in
// SQLite and in PostgreSQL:
//
//   joints       one row per set of record bytes (unique sha256), with the
//                columns the register shows and filters on, and, kept up
//                to date by every change of its files, the first of its
//                files by path, that file's folder and how many files hold
//                it (file_count), so that sorting and filtering on them
//                uses an index like any other column;
//   joint_files  one row per report file a host has seen, unique by
//                (host, path): its size and modification time (what decides
//                whether it is read again), its joint or, for a file that
//                is no report, the reason, and who added it;
//   register_schema  the version the file or database was last migrated to;
//   joints_*_text  (SQLite) a trigram index of each of the joints' key
//                columns (TextIndexes), its content the joints table;
//                whatever adds, changes or removes a joint writes them in
//                the same transaction.
//
// Texts compare byte by byte on both (PostgreSQL columns are COLLATE "C"),
// so that ranges on paths and dates and every sort mean the same there.
//   joint_procedures  the procedure chosen for a job's or a download
//                folder's joints (scope "job" or "folder", its key, the
//                procedure's name); the joints carry their check's verdict.
inline constexpr int kRegisterSchemaVersion = 3;

// The key columns with a trigram index of their own on SQLite, and its table.
struct TextIndex {
  const char* column;
  const char* table;
};
const std::vector<TextIndex>& TextIndexes();

// Creates or migrates the schema, from version 0 (an empty file or
// database) up; another program opening the same new database at the same
// moment waits for this one. A schema newer than this program knows
// answers kStoreTooNew. upTo stops at an older version, as an older
// program made it (for the tests of the migrations).
int PrepareRegisterSchema(SqlDatabase& db, const std::string& registerName, std::string& error,
                          int upTo = kRegisterSchemaVersion);

// Starts a transaction that writes: one writer at a time, so that two
// programs scanning the same folder see each other's rows. SQLite takes
// its write lock at once (BEGIN IMMEDIATE, waiting up to the busy time);
// PostgreSQL takes the register's advisory lock for the transaction.
int BeginRegisterWrite(SqlDatabase& db);

}  // namespace kestrova
