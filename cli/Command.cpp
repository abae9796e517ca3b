#include "cli/Command.h"

namespace cli {

std::unique_ptr<db::Database> OpenDatabase(const QString& text, db::Access access) {
  if (text.isEmpty()) throw Failure(kExitUsage, "--database needs a location");
  try {
    db::OpenOptions options;
    options.access = access;
    return db::Database::open(db::ChooseLocation(text), options);
  } catch (const db::DatabaseError& e) {
    throw Failure(kExitUsage, std::string("cannot use the database: ") + e.what());
  }
}

}  // namespace cli
