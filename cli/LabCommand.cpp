#include "cli/LabCommand.h"

#include <QDate>
#include <initializer_list>
#include <optional>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/SessionCommand.h"
#include "cli/internal/Table.h"
#include "csv/CsvWriter.h"
#include "db/Laboratory.h"
#include "files/Output.h"
#include "jsontext/JsonText.h"
#include "laboratory/Roster.h"
#include "laboratory/Settings.h"

namespace cli {
namespace {

std::string Local(const QString& text) { return text.toStdString(); }

[[noreturn]] void Usage(const std::string& message) { throw Failure(kExitUsage, message); }

std::string DateText(const QDate& date) { return date.isValid() ? Local(date.toString(Qt::ISODate)) : std::string(); }

QDate DateOption(const QCommandLineParser& parser, const QCommandLineOption& option) {
  if (!parser.isSet(option)) return {};
  const QString text = parser.value(option).trimmed();
  const QDate date = QDate::fromString(text, Qt::ISODate);
  if (!date.isValid() || text.size() != 10)
    Usage("--" + Local(option.names().constFirst()) + " takes a day as YYYY-MM-DD, not \"" + Local(text) + "\"");
  return date;
}

std::unique_ptr<db::Database> Open(const SharedOptions& shared, bool change) {
  if (!shared.database) Usage("lab needs --database");
  return OpenDatabase(shared.databaseText, change ? db::Access::ReadWrite : db::Access::ReadOnly);
}

// A change the database refused (a name not there, a station's role): the message says why.
template <typename Change>
int Changing(const Change& change) {
  try {
    change();
  } catch (const db::DatabaseError& e) {
    Usage(e.what());
  } catch (const laboratory::SettingError& e) {
    Usage(e.what());
  }
  return 0;
}

QString By(const SharedOptions& shared) { return shared.operatorName.trimmed(); }

int Show(const SharedOptions& shared) {
  const auto database = Open(shared, false);
  laboratory::Values values;
  try {
    values = db::ReadLaboratorySettings(*database);
  } catch (const db::DatabaseError& e) {
    Usage(e.what());
  }
  const laboratory::Reader read(values);
  Table table(shared, "lab", {"key", "value", "set", "type", "unit", "default", "bounds"});
  for (std::size_t i = 0; i < std::size(laboratory::kKeys); ++i) {
    const auto setting = static_cast<laboratory::Setting>(i);
    const laboratory::Key& key = laboratory::KeyOf(setting);
    if (key.station) continue;
    std::optional<QString> given;
    std::string value;
    try {
      given = read.given(setting);
      value = Local(read.text(setting));
    } catch (const laboratory::SettingError& e) {
      Usage(e.what());
    }
    const char* type = key.type == laboratory::Type::Text ? "text" : key.type == laboratory::Type::Whole ? "whole" : "number";
    table.add({key.name, value, given ? "yes" : "no", type, key.unit, key.fallback, Local(laboratory::BoundsText(setting))});
  }
  return table.write();
}

std::string Roles(const laboratory::Signatory& entry) {
  QStringList roles;
  for (const laboratory::Role role : {laboratory::Role::Verifier, laboratory::Role::Checker, laboratory::Role::Approver})
    if (entry.may(role)) roles << laboratory::RoleWord(role);
  return Local(roles.join(QLatin1Char(',')));
}

}  // namespace

LabCommand::LabCommand(QCommandLineParser& parser)
    : roles_("roles", "lab roster add: the roles the person may sign in, of 检定员, 核验员 and 批准人 "
                      "(or verifier, checker, approver), separated by commas.", "roles"),
      certificate_("certificate-number", "lab roster add: the verifier's certificate number for this item; lab sets "
                                         "add: the set's 考核证书号.", "number"),
      validFrom_("valid-from", "lab roster add, lab sets add: the first day the entry or certificate is valid "
                               "(YYYY-MM-DD).", "day"),
      validUntil_("valid-until", "lab roster add, lab sets add: the last day it is valid (YYYY-MM-DD).", "day"),
      range_("range", "lab sets add: the set's measuring range as its 考核证书 states it.", "text"),
      uncertainty_("uncertainty",
                   "lab sets add: the set's uncertainty or grade as its 考核证书 states it. (verify takes "
                   "--uncertainty without a value: see verify's options.)",
                   "text") {
  parser.addOptions({roles_, certificate_, validFrom_, validUntil_, range_, uncertainty_});
}

QString LabCommand::firstGiven(const QCommandLineParser& parser) const {
  for (const QCommandLineOption* option : {&roles_, &certificate_, &validFrom_, &validUntil_, &range_, &uncertainty_})
    if (parser.isSet(*option)) return QStringLiteral("--") + option->names().constFirst();
  return {};
}

int LabCommand::run(const QStringList& arguments, const QCommandLineParser& parser, const SharedOptions& shared) const {
  const QString what = arguments.value(0);
  const QString verb = arguments.value(1);
  // Each form takes these of the lab's own options and no others.
  const auto only = [&](std::initializer_list<const QCommandLineOption*> allowed, const char* form) {
    for (const QCommandLineOption* option : {&roles_, &certificate_, &validFrom_, &validUntil_, &range_, &uncertainty_}) {
      bool isAllowed = false;
      for (const QCommandLineOption* a : allowed) isAllowed = isAllowed || a == option;
      if (!isAllowed && parser.isSet(*option))
        Usage("--" + Local(option->names().constFirst()) + " is not used with lab " + form);
    }
  };
  const auto operands = [&](qsizetype count, const char* form) {
    if (arguments.size() != count) Usage(std::string("lab ") + form);
  };

  if (what == QLatin1String("show")) {
    operands(1, "show takes nothing more (vestrel-cli lab show --database LOCATION)");
    only({}, "show");
    return Show(shared);
  }
  if (what == QLatin1String("set")) {
    operands(3, "set takes a key and its value (vestrel-cli lab set KEY VALUE --database LOCATION)");
    only({}, "set");
    const std::optional<laboratory::Setting> setting = laboratory::Find(arguments[1]);
    if (!setting || laboratory::KeyOf(*setting).station)
      Usage("there is no laboratory setting " + Local(arguments[1]) + " (vestrel-cli lab show lists them)");
    const auto database = Open(shared, true);
    return Changing([&] { db::SetLaboratorySetting(*database, *setting, arguments[2], By(shared)); });
  }
  if (what == QLatin1String("roster")) {
    if (verb == QLatin1String("list")) {
      operands(2, "roster list takes nothing more");
      only({}, "roster list");
      const auto database = Open(shared, false);
      QList<laboratory::Signatory> roster;
      Changing([&] { roster = db::ReadRoster(*database, true); });
      Table table(shared, "lab", {"name", "roles", "verifier_certificate", "valid_from", "valid_until", "retired"});
      for (const laboratory::Signatory& e : roster)
        table.add({Local(e.name), Roles(e), Local(e.verifierCertificate), DateText(e.validFrom), DateText(e.validUntil),
                   e.retired ? "yes" : "no"});
      return table.write();
    }
    if (verb == QLatin1String("add")) {
      operands(3, "roster add takes the person's name (vestrel-cli lab roster add NAME --roles 检定员,核验员)");
      only({&roles_, &certificate_, &validFrom_, &validUntil_}, "roster add");
      laboratory::Signatory entry;
      entry.name = arguments[2];
      if (!parser.isSet(roles_)) Usage("lab roster add needs --roles (检定员, 核验员, 批准人)");
      for (const QString& word : parser.value(roles_).split(QLatin1Char(','))) {
        const std::optional<laboratory::Role> role = laboratory::RoleOf(word);
        if (!role) Usage("--roles: \"" + Local(word.trimmed()) + "\" is none of 检定员, 核验员, 批准人");
        entry.verifier = entry.verifier || *role == laboratory::Role::Verifier;
        entry.checker = entry.checker || *role == laboratory::Role::Checker;
        entry.approver = entry.approver || *role == laboratory::Role::Approver;
      }
      entry.verifierCertificate = parser.value(certificate_);
      entry.validFrom = DateOption(parser, validFrom_);
      entry.validUntil = DateOption(parser, validUntil_);
      const auto database = Open(shared, true);
      return Changing([&] { db::EnterSignatory(*database, entry, By(shared)); });
    }
    if (verb == QLatin1String("retire")) {
      operands(3, "roster retire takes the person's name");
      only({}, "roster retire");
      const auto database = Open(shared, true);
      return Changing([&] { db::RetireSignatory(*database, arguments[2], By(shared)); });
    }
    Usage("lab roster takes list, add NAME or retire NAME");
  }
  if (what == QLatin1String("sets")) {
    if (verb == QLatin1String("list")) {
      operands(2, "sets list takes nothing more");
      only({}, "sets list");
      const auto database = Open(shared, false);
      QList<db::StandardSet> sets;
      Changing([&] { sets = db::ReadStandardSets(*database, true); });
      Table table(shared, "lab", {"name", "certificate_number", "valid_from", "valid_until", "range", "uncertainty",
                           "standards", "retired"});
      for (const db::StandardSet& s : sets)
        table.add({Local(s.name), Local(s.certificateNumber), DateText(s.validFrom), DateText(s.validUntil),
                   Local(s.measuringRange), Local(s.uncertainty), Local(s.standards.join(QLatin1Char(','))),
                   s.retired ? "yes" : "no"});
      return table.write();
    }
    if (verb == QLatin1String("add")) {
      operands(3, "sets add takes the set's name (vestrel-cli lab sets add NAME --certificate-number N …)");
      only({&certificate_, &validFrom_, &validUntil_, &range_, &uncertainty_}, "sets add");
      db::StandardSet set;
      set.name = arguments[2];
      set.certificateNumber = parser.value(certificate_);
      set.validFrom = DateOption(parser, validFrom_);
      set.validUntil = DateOption(parser, validUntil_);
      set.measuringRange = parser.value(range_);
      set.uncertainty = parser.value(uncertainty_);
      const auto database = Open(shared, true);
      return Changing([&] { db::EnterStandardSet(*database, set, By(shared)); });
    }
    if (verb == QLatin1String("retire")) {
      operands(3, "sets retire takes the set's name");
      only({}, "sets retire");
      const auto database = Open(shared, true);
      return Changing([&] { db::RetireStandardSet(*database, arguments[2], By(shared)); });
    }
    if (verb == QLatin1String("assign")) {
      operands(4, "sets assign takes a standard's serial and a set's name (\"\": none)");
      only({}, "sets assign");
      const auto database = Open(shared, true);
      return Changing([&] { db::AssignStandardToSet(*database, arguments[2], arguments[3], By(shared)); });
    }
    Usage("lab sets takes list, add NAME, retire NAME or assign STANDARD SET");
  }
  Usage("lab takes show, set KEY VALUE, roster … or sets …");
}

}  // namespace cli
