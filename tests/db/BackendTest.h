// A test of the database run once on SQLite (a file in a temporary folder) and once on PostgreSQL
// (a database of its own on the test server; skipped without one), each with a fresh database.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "tests/support/Database.h"

namespace db {
void PrintTo(Backend backend, std::ostream* out);
}  // namespace db

namespace dbtest {

class BackendTest : public ::testing::TestWithParam<db::Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == db::Backend::PostgreSQL && !PostgresServer()) GTEST_SKIP() << kNoServer;
    scratch_ = std::make_unique<Scratch>(GetParam());
  }
  const db::Location& location() const { return scratch_->location(); }

  std::unique_ptr<Scratch> scratch_;
};

// The two backends, each test named after its backend.
#define VESTREL_ON_BOTH_BACKENDS(Fixture)                                                          \
  INSTANTIATE_TEST_SUITE_P(db, Fixture, ::testing::Values(db::Backend::SQLite, db::Backend::PostgreSQL), \
                           [](const ::testing::TestParamInfo<db::Backend>& p) { return dbtest::BackendName(p.param); })

}  // namespace dbtest
