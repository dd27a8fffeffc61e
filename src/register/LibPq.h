#pragma once

#include <libpq-fe.h>

#include <string>

namespace kestrova {

// The client library of PostgreSQL, loaded the first time a PostgreSQL
// register is used. Most runs never speak to a server, and linking it
// would make every run load it and the two dozen libraries it brings
// (Kerberos, LDAP, TLS) before the first line is read.
struct LibPq {
  decltype(&::PQconnectdb) connectdb;
  decltype(&::PQstatus) status;
  decltype(&::PQerrorMessage) errorMessage;
  decltype(&::PQfinish) finish;
  decltype(&::PQsetClientEncoding) setClientEncoding;
  decltype(&::PQsetNoticeProcessor) setNoticeProcessor;
  decltype(&::PQconninfoParse) conninfoParse;
  decltype(&::PQconninfoFree) conninfoFree;
  decltype(&::PQfreemem) freemem;
  decltype(&::PQprepare) prepare;
  decltype(&::PQexecPrepared) execPrepared;
  decltype(&::PQexec) exec;
  decltype(&::PQresultStatus) resultStatus;
  decltype(&::PQresultErrorMessage) resultErrorMessage;
  decltype(&::PQresultErrorField) resultErrorField;
  decltype(&::PQclear) clear;
  decltype(&::PQntuples) ntuples;
  decltype(&::PQnfields) nfields;
  decltype(&::PQgetisnull) getisnull;
  decltype(&::PQgetvalue) getvalue;
  decltype(&::PQgetlength) getlength;
};

// The loaded library, or nullptr with the reason in `error` (the library
// is not installed, or lacks a function). Loaded once per process.
const LibPq* LoadLibPq(std::string& error);

}  // namespace kestrova
