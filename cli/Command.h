// What the commands of vestrel-cli share: the exit statuses, the failure that ends a command with
// one, and opening the database of --database.
#pragma once

#include <QString>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/Database.h"

namespace cli {

constexpr int kExitUsage = 64;     // the command or its input as a whole is wrong
constexpr int kExitOutput = 74;    // the output or the database could not be written
constexpr int kExitInternal = 70;  // anything else that went wrong

// Ends the command with the status; main() prints the message.
class Failure : public std::runtime_error {
 public:
  Failure(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The database of --database: a location that cannot be used, or a database that cannot be
// opened, is a usage error whose message never repeats a password.
std::unique_ptr<db::Database> OpenDatabase(const QString& text, db::Access access);

}  // namespace cli
