#include "station/Profiles.h"

#include <QStringList>

#include "db/Station.h"
#include "instruments/Errors.h"

namespace station {

instruments::Profile FindProfile(const QString& name, const db::Database* database) {
  if (const std::optional<instruments::Profile> builtIn = instruments::BuiltInProfile(name)) return *builtIn;
  QStringList names;
  for (const instruments::Profile& p : instruments::BuiltInProfiles()) names << p.name;
  if (database) {
    for (const db::InstrumentProfileRow& row : db::ReadInstrumentProfiles(*database)) {
      if (row.name != name) {
        names << row.name;
        continue;
      }
      try {
        return instruments::ParseProfile(row.text);
      } catch (const instruments::ProfileError& e) {
        throw instruments::ProfileError(QStringLiteral("the profile \"%1\" kept in %2 cannot be used: %3")
                                            .arg(name, database->location().display(), QString::fromUtf8(e.what()))
                                            .toStdString());
      }
    }
  }
  throw instruments::ProfileError(QStringLiteral("there is no instrument profile \"%1\" (there are: %2)")
                                      .arg(name, names.join(QStringLiteral(", ")))
                                      .toStdString());
}

void KeepProfile(db::Database& database, const instruments::Profile& profile) {
  instruments::CheckProfile(profile);
  if (instruments::BuiltInProfile(profile.name))
    throw instruments::ProfileError(
        QStringLiteral("\"%1\" is the name of a built-in profile; keep a changed copy under a name of its own")
            .arg(profile.name)
            .toStdString());
  db::SaveInstrumentProfile(database, profile.name, instruments::ProfileToText(profile));
}

}  // namespace station
