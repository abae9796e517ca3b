// The list of standards as the verification engine takes it, from the database: the certificate
// in force of every standard that is not retired and has one, its captions written with the decimal
// symbol sep. The window and the command line both take their list from here.
#pragma once

#include <string>
#include <vector>

#include "db/Standards.h"
#include "verification/Standards.h"

namespace db {

std::vector<verification::StandardEntry> StandardEntries(const Database& database,
                                                         const std::string& sep);

}  // namespace db
