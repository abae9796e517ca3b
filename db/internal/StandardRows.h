// The values of a standard's and of a certificate's row, by column: for adding them, and for the two
// standards every new database is given.
#pragma once

#include <QString>
#include <vector>

#include "db/Standards.h"
#include "db/internal/Session.h"

namespace db {

// A standard in use, with its grade (empty for none).
std::vector<NamedValue> StandardValues(const QString& serial, const QString& grade, const QString& createdAt);
// A certificate of the standard standardId (its id is the database's).
std::vector<NamedValue> CertificateValues(const Session& session, qint64 standardId,
                                          const Certificate& certificate, const QString& createdAt);

}  // namespace db
