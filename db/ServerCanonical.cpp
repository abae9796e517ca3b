// The canonical form in SQL, derived from the table descriptions (db/internal/ServerCanonical.h).
#include "db/internal/ServerCanonical.h"

#include "db/RowCodec.h"

namespace db {
namespace {

QString TypeOf(const Column& c) {
  switch (c.kind) {
    case ColumnKind::Real:
      return QStringLiteral("double precision");
    case ColumnKind::Flag:
    case ColumnKind::Integer:
    case ColumnKind::Reference:
    case ColumnKind::KeyReference:
    case ColumnKind::Key:
    case ColumnKind::ChainNumber:
      return QStringLiteral("bigint");
    case ColumnKind::Date:
      return QStringLiteral("date");
    default:
      return QStringLiteral("text");
  }
}

// The T form of a text expression: "T", its length in UTF-8 bytes, ":", the text.
QString TextForm(const QString& text) {
  return QStringLiteral("'T' || octet_length(convert_to(%1, 'UTF8')) || ':' || %1").arg(text);
}

// The value's form, after "name=".
QString ValueForm(const Column& c, const QString& p) {
  switch (c.kind) {
    case ColumnKind::Real:
      // The 64 bits of the double, most significant first: float8send writes them in that order.
      return QStringLiteral("'R' || encode(float8send(%1), 'hex')").arg(p);
    case ColumnKind::Flag:
    case ColumnKind::Integer:
      return QStringLiteral("'I' || %1::text").arg(p);
    case ColumnKind::Reference:
      return QStringLiteral("CASE WHEN %1 IS NULL THEN 'N' ELSE 'I' || %1::text END").arg(p);
    case ColumnKind::Date:
      return QStringLiteral("CASE WHEN %1 IS NULL THEN 'N' ELSE %2 END")
          .arg(p, TextForm(QStringLiteral("to_char(%1, 'YYYY-MM-DD')").arg(p)));
    default:
      // A text that is not there is the empty one, as the codec takes it.
      return TextForm(QStringLiteral("coalesce(%1, '')").arg(p));
  }
}

// Whether the parameter holds its column's default (a digestWhenSet column then has no line).
QString AtDefault(const Column& c, const QString& p) {
  switch (c.kind) {
    case ColumnKind::Flag:
    case ColumnKind::Integer:
      return QStringLiteral("%1 = 0").arg(p);
    case ColumnKind::Reference:
    case ColumnKind::Date:
      return QStringLiteral("%1 IS NULL").arg(p);
    case ColumnKind::Real:
      return QStringLiteral("false");
    default:
      return QStringLiteral("coalesce(%1, '') = ''").arg(p);
  }
}

QString FormExpression(const Table& table) {
  QStringList lines;
  for (const Column* c : ValueColumns(table)) {
    const QString p = QStringLiteral("p_%1").arg(QLatin1String(c->name));
    const QString line = QStringLiteral("'%1=' || %2 || E'\\n'").arg(QLatin1String(c->name), ValueForm(*c, p));
    lines << (c->digestWhenSet ? QStringLiteral("CASE WHEN %1 THEN '' ELSE %2 END").arg(AtDefault(*c, p), line)
                               : QStringLiteral("(%1)").arg(line));
  }
  return QStringLiteral("convert_to(%1, 'UTF8')").arg(lines.join(QStringLiteral(" || ")));
}

}  // namespace

QString CanonicalFunctionName(const Table& table) {
  return QStringLiteral("vestrel_canonical_%1").arg(QLatin1String(table.name));
}

QString DigestFunctionName(const Table& table) {
  return QStringLiteral("vestrel_digest_%1").arg(QLatin1String(table.name));
}

QString CanonicalParameterTypes(const Table& table) {
  QStringList types;
  for (const Column* c : ValueColumns(table)) types << TypeOf(*c);
  return types.join(QStringLiteral(", "));
}

QStringList PostgresCanonicalFunctions() {
  QStringList statements;
  for (const Table* table : Tables()) {
    if (!table->chained && !table->versioned) continue;
    QStringList parameters;
    for (const Column* c : ValueColumns(*table))
      parameters << QStringLiteral("p_%1 %2").arg(QLatin1String(c->name), TypeOf(*c));
    const QString signature = parameters.join(QStringLiteral(", "));
    const QString form = FormExpression(*table);
    const QString types = CanonicalParameterTypes(*table);
    for (const auto& [name, body] :
         {std::pair{CanonicalFunctionName(*table), QStringLiteral("bytea AS $$ SELECT %1 $$").arg(form)},
          std::pair{DigestFunctionName(*table), QStringLiteral("text AS $$ SELECT encode(sha256(%1), 'hex') $$").arg(form)}}) {
      statements << QStringLiteral("CREATE OR REPLACE FUNCTION %1(%2) RETURNS %3 LANGUAGE sql IMMUTABLE "
                                   "PARALLEL SAFE SET search_path = pg_catalog, pg_temp")
                        .arg(name, signature, body);
      statements << QStringLiteral("REVOKE EXECUTE ON FUNCTION %1(%2) FROM PUBLIC").arg(name, types);
    }
  }
  return statements;
}

}  // namespace db
