#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "register/JointStore.h"
#include "register/OpenJointStore.h"
#include "register/RegisterCheck.h"
#include "register/RegisterScan.h"
#include "register/SqlDatabase.h"

namespace kestrova {

// The register over a SQL database: one implementation of scanning,
// queries and counts for SQLite and PostgreSQL alike (the statements are
// the same; only the connection differs).
//
// A scan works in two steps. First, outside any transaction, it walks the
// folder, compares each file with what the register holds of this host's
// files there, and reads, parses and hashes the new and changed ones.
// Then it writes what it found in one transaction per batch of files,
// taking the register's write lock (register/RegisterSchema.h). What is
// written is an upsert of every file and joint (a joint by its sha256, a
// file by host and path), so a second program that scanned the same files
// at the same time writes the same rows again instead of new ones; and a
// file is removed only when it is still gone at the moment of writing.
class SqlJointStore : public JointStore {
 public:
  SqlJointStore(std::unique_ptr<SqlDatabase> db, StoreIdentity identity, const Clock& clock);

  int Scan(const std::string& folder, ScanSummary& summary, const ScanProgress& progress = {}) override;
  int AddFiles(const std::vector<std::string>& paths) override;
  int Query(const JointQuery& query, std::vector<JointEntry>& out) override;
  int Count(const JointFilter& filter, JointCounts& out) override;
  int FilesOf(std::int64_t jointId, std::vector<FileEntry>& out) override;
  int Unreadable(std::vector<FileEntry>& out) override;
  int Clear() override;
  int SetProcedure(ProcedureScope scope, const std::string& key, const std::string& procedure,
                   RecheckSummary& summary) override;
  int ProcedureChoices(std::vector<ProcedureChoice>& out) override;
  // The procedures joints are checked against; by default the running
  // program's library, read the first time a joint is checked.
  void UseProcedureLibrary(ProcedureLibrary library);
  const std::string& LastError() const override { return m_error; }
  // The first look's budget (kFirstLookSteps); 0 takes the key index at
  // once, so that tests see both ways give the same joints.
  void SetFirstLookSteps(std::int64_t steps) { m_firstLookSteps = steps; }
  // Whether texts may be narrowed through the trigram indexes (SQLite);
  // off, they are looked for as texts too short for them are, so that
  // tests see all the ways give the same joints.
  void SetTextIndex(bool use) { m_textIndex = use; }

  // The files written in one transaction of a scan: large enough that a
  // cold scan of thousands of reports costs a handful of commits, small
  // enough that the parsed joints waiting for it stay a few megabytes.
  static constexpr std::size_t kBatch = 4096;
  // The work (SQLite steps) of a first look for a page that has to find a
  // part of a text: a few milliseconds.
  static constexpr std::int64_t kFirstLookSteps = 100000;
  // The work of a look through the trigram indexes: enough for a few
  // thousand candidate joints to be read and compared (a few
  // milliseconds); more joints than that are found faster the other ways.
  static constexpr std::int64_t kTextIndexSteps = 50000;

 protected:
  SqlDatabase& Database() { return *m_db; }

 private:
  int Fail(int status);
  int Fail(int status, const std::string& message);
  int CurrentYear() const;
  // Writes read files and removes gone ones (if still gone), in one
  // transaction, once more if the server broke a deadlock.
  int Write(const std::vector<ReadFile>& files, const std::vector<std::string>& gone, std::int64_t& removed);
  int WriteInTransaction(const std::vector<ReadFile>& files, const std::vector<std::string>& gone,
                         std::int64_t& removed);
  // The key columns of a joint, in the order of TextIndexes().
  using Keys = std::vector<std::string>;
  // What a transaction changes in the trigram indexes (SQLite): the joints
  // it added, with their keys, and the joints it refreshed that were
  // there before, with their keys as the indexes hold them.
  struct TextIndexChanges {
    std::map<std::int64_t, Keys> added;
    std::map<std::int64_t, Keys> refreshed;
  };
  int WriteFile(const ReadFile& file, std::set<std::int64_t>& touched, std::map<std::int64_t, Keys>& added);
  int KeysOf(std::int64_t jointId, std::optional<Keys>& out);
  int WriteTextIndexes(const TextIndexChanges& changes);
  int Refresh(std::int64_t jointId);
  // The checker with the choices the register holds now (also into
  // `choicesRead` when given).
  int PrepareChecker(const RegisterChecker*& out, std::vector<ProcedureChoice>* choicesRead = nullptr);
  int RunFiles(const std::string& sql, std::initializer_list<SqlValue> params, std::vector<FileEntry>& out);

  std::unique_ptr<SqlDatabase> m_db;
  StoreIdentity m_identity;
  const Clock& m_clock;
  std::string m_error;
  std::string m_insertJoint;
  std::int64_t m_firstLookSteps = kFirstLookSteps;
  bool m_textIndex = true;
  std::unique_ptr<RegisterChecker> m_checker;
  bool m_libraryGiven = false;  // UseProcedureLibrary: never read again
};

// The clock given, or the system's when none is.
const Clock& ClockOrSystem(const Clock* clock);

}  // namespace kestrova
