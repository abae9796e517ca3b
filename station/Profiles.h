// The instrument profiles a station chooses from: the built-in ones, and the laboratory's own,
// which the database keeps by name in their text form.
#pragma once

#include <QList>
#include <QString>

#include "db/Database.h"
#include "instruments/Profile.h"

namespace station {

// The profile of that name: a built-in one first, else one the database keeps (when given). Throws
// instruments::ProfileError naming the profiles there are, or saying why a kept one cannot be used.
instruments::Profile FindProfile(const QString& name, const db::Database* database);

// Keeps a laboratory's profile in the database under its own name, replacing an older one of the
// same name. The name of a built-in profile is refused (instruments::ProfileError), and so is a
// profile CheckProfile refuses.
void KeepProfile(db::Database& database, const instruments::Profile& profile);

}  // namespace station
