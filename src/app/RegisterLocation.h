#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// What the "Joint Register Database" dialog stores as the register's
// location: "" (the default SQLite file), the path of another SQLite
// file, or a PostgreSQL connection string. Plain C++, so that the rule
// about passwords is tested without a window.

enum class RegisterKind { DefaultFile, SqliteFile, Postgres };

// How OpenJointStore reads a location: a "postgresql://" or "postgres://"
// URI, or "key=value" pairs with a dbname, name a server.
RegisterKind KindOfLocation(std::string_view location);

// Whether a connection string carries a password: a password in the
// URI's user part ("user:secret@host"), a "password" parameter of its
// query (also spelled with percent escapes), or a "password" keyword of
// the key=value form. The settings file is plain text, so such a string
// is refused; libpq reads passwords from ~/.pgpass (or PGPASSFILE).
bool ConnectionStringHasPassword(std::string_view connection);

inline constexpr const char* kPasswordRefusedText =
    "The connection string holds a password, and the program keeps no password in its settings. "
    "Remove it from the connection string and put it in ~/.pgpass (one line "
    "host:port:database:user:password, a file only you may read: chmod 600 ~/.pgpass), "
    "or let the server know you by peer authentication.";

}  // namespace kestrova
