// The stored rows of records and voids, their digests, and the tamper-evident chain over them.
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/internal/Chaining.h"

namespace db {
namespace {

// The chain's transaction lock on PostgreSQL ("VSCHAIN"): one writer at a time adds entries.
constexpr qint64 kChainLockKey = 0x56534348414E;

// The columns of RecordCells, in its order; checked once against the table's description.
constexpr const char* kRecordCellColumns[] = {
    "saved_at",   "station",       "operator_name",  "serial",          "maker",
    "model",      "sensor",        "accuracy_class", "ambient",         "humidity",
    "note",       "standard_serial", "certificate_id", "certificate_number", "certificate_due",
    "a8",         "b8",            "rtp",            "w100",            "measured_rtp_used",
    "fields",     "overall_verdict", "program_version",
    "client", "client_address", "verification_date", "place", "verification_kind", "element_type",
    "wiring", "appearance", "appearance_remark", "insulation", "insulation_limit",
    "insulation_verdict", "checker", "standard_grade", "standard_expired", "equipment", "warnings",
    "raw_readings", "accepted_outliers"};
constexpr const char* kVoidCellColumns[] = {"reason", "voided_by", "voided_at"};

// The described columns of a chained table between its key and its chain columns.
std::vector<const Column*> ValueColumns(const Table& table) {
  std::vector<const Column*> columns;
  for (const Column& c : table.columns)
    if (c.kind != ColumnKind::Key && c.kind != ColumnKind::KeyReference &&
        c.kind != ColumnKind::ChainNumber && c.kind != ColumnKind::Digest)
      columns.push_back(&c);
  return columns;
}

template <std::size_t N>
void CheckOrder(const Table& table, const char* const (&columns)[N]) {
  const std::vector<const Column*> described = ValueColumns(table);
  bool same = described.size() == N;
  for (std::size_t i = 0; same && i < N; ++i) same = std::strcmp(described[i]->name, columns[i]) == 0;
  if (!same)
    throw std::logic_error(std::string("the stored values of ") + table.name +
                           " do not follow the table's description");
}

// The escape JSON requires for a quote, a backslash or a control character.
void AppendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

// A JSON string of a text in UTF-8: the escapes JSON requires, everything else as it is.
void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  const char* at = utf8.data();
  const char* const end = at + utf8.size();
  const char* plain = at;
  for (; at != end; ++at) {
    const auto c = static_cast<unsigned char>(*at);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(plain, at - plain);
    plain = at + 1;
    AppendEscape(out, c);
  }
  out.append(plain, at - plain);
  out += '"';
}

// The same from a Qt text, encoded to UTF-8 on the way (no text made in between: this runs for every
// field of every record kept).
void AppendJsonString(std::string& out, const QString& text) {
  out += '"';
  const auto* at = reinterpret_cast<const char16_t*>(text.utf16());
  const char16_t* const end = at + text.size();
  for (; at != end; ++at) {
    char32_t c = *at;
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      out += char(c);
      continue;
    }
    if (c < 0x80) {
      AppendEscape(out, static_cast<unsigned char>(c));
      continue;
    }
    if (c >= 0xD800 && c < 0xDC00 && at + 1 != end && at[1] >= 0xDC00 && at[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(at[1]) - 0xDC00);
      ++at;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate, as Qt's own conversion writes it
    }
    if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
    }
    out += char(0x80 | (c & 0x3F));
  }
  out += '"';
}

QByteArray EquipmentJson(const QList<VerificationRecord::Equipment>& equipment) {
  if (equipment.isEmpty()) return QByteArray("");
  std::string out("[");
  for (qsizetype i = 0; i < equipment.size(); ++i) {
    const VerificationRecord::Equipment& e = equipment[i];
    if (i > 0) out += ',';
    const std::pair<const char*, QString> members[] = {
        {"kind", e.kind},     {"name", e.name},
        {"model", e.model},   {"serial", e.serial},
        {"certificate_number", e.certificateNumber},
        {"due", e.due.isValid() ? e.due.toString(Qt::ISODate) : QString::fromLatin1("")},
        {"in_force", QString::fromLatin1(e.inForce ? "1" : "0")}};
    out += '{';
    bool first = true;
    for (const auto& [key, value] : members) {
      if (!first) out += ',';
      first = false;
      AppendJsonString(out, std::string_view(key));
      out += ':';
      AppendJsonString(out, value);
    }
    out += '}';
  }
  out += ']';
  return QByteArray(out.data(), qsizetype(out.size()));
}

// Reads the four hexadecimal digits of a UTF-16 escape (at points at its u) into unit and leaves
// at on the last digit; false when four such digits do not follow.
bool ReadHexUnit(const QChar*& at, const QChar* end, char16_t& unit) {
  if (end - at < 5) return false;
  unit = 0;
  for (int i = 1; i <= 4; ++i) {
    const char16_t c = at[i].unicode();
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit < 0) return false;
    unit = char16_t(unit * 16 + digit);
  }
  at += 4;
  return true;
}

// Reads a JSON string starting at its opening quote: returns the text (a view of the stored text
// when it holds no escape, else decoded into scratch) and moves at past the closing quote; false
// when it is not a string of JSON.
bool ReadJsonString(const QChar*& at, const QChar* end, QStringView& text, QString& scratch) {
  if (at == end || *at != QLatin1Char('"')) return false;
  const QChar* const start = ++at;
  while (at != end && *at != QLatin1Char('"') && *at != QLatin1Char('\\') && at->unicode() >= 0x20) ++at;
  if (at == end) return false;
  if (*at == QLatin1Char('"')) {
    text = QStringView(start, at - start);
    ++at;
    return true;
  }
  scratch = QString(start, at - start);
  while (at != end) {
    const char16_t c = at->unicode();
    if (c == u'"') {
      ++at;
      text = scratch;
      return true;
    }
    if (c < 0x20) return false;
    if (c != u'\\') {
      scratch += *at++;
      continue;
    }
    if (++at == end) return false;
    switch (at->unicode()) {
      case u'"': scratch += QLatin1Char('"'); break;
      case u'\\': scratch += QLatin1Char('\\'); break;
      case u'/': scratch += QLatin1Char('/'); break;
      case u'b': scratch += QLatin1Char('\b'); break;
      case u'f': scratch += QLatin1Char('\f'); break;
      case u'n': scratch += QLatin1Char('\n'); break;
      case u'r': scratch += QLatin1Char('\r'); break;
      case u't': scratch += QLatin1Char('\t'); break;
      case u'u': {
        // A UTF-16 unit; a pair of them (a character beyond the first 65,536) is written as two
        // escapes one after the other. A unit of a pair alone is left to Qt's reader.
        char16_t unit = 0;
        if (!ReadHexUnit(at, end, unit)) return false;
        if (QChar::isLowSurrogate(unit)) return false;
        if (QChar::isHighSurrogate(unit)) {
          char16_t low = 0;
          if (end - at < 3 || at[1] != QLatin1Char('\\') || at[2] != QLatin1Char('u')) return false;
          at += 2;
          if (!ReadHexUnit(at, end, low) || !QChar::isLowSurrogate(low)) return false;
          scratch += QChar(unit);
          unit = low;
        }
        scratch += QChar(unit);
        break;
      }
      default:
        return false;
    }
    ++at;
  }
  return false;
}

}  // namespace

// The field texts of a record from the JSON object stored for them. The form FieldsJson writes (no
// white space, string values, keys in order) is read directly, each key shared with the record
// read before where it is the same: this runs for every record read, a hundred fields each, and
// Qt's JSON reader with a map insertion per field cost more than the rest of the record. Any
// other JSON object of texts is read by Qt's reader. False when the text is no such object.
bool FieldsFrom(const QString& json, QMap<QString, QString>& fields, QString& problem) {
  thread_local std::vector<QString> previousKeys;
  fields.clear();
  const QChar* at = json.constData();
  const QChar* const end = at + json.size();
  bool direct = at != end && *at++ == QLatin1Char('{');
  std::size_t n = 0;
  QString keyScratch, valueScratch;
  if (direct && at != end && *at == QLatin1Char('}')) {
    ++at;
  } else {
    while (direct) {
      QStringView key, value;
      if (!ReadJsonString(at, end, key, keyScratch) || at == end || *at++ != QLatin1Char(':') ||
          !ReadJsonString(at, end, value, valueScratch) || at == end) {
        direct = false;
        break;
      }
      if (n < previousKeys.size()) {
        if (previousKeys[n] != key) previousKeys[n] = key.toString();
      } else {
        previousKeys.push_back(key.toString());
      }
      fields.insert(fields.cend(), previousKeys[n], value.toString());  // in order: at the end
      ++n;
      const QChar next = *at++;
      if (next == QLatin1Char('}')) break;
      if (next != QLatin1Char(',')) direct = false;
    }
  }
  if (direct && at == end) return true;

  fields.clear();
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    problem = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object");
    return false;
  }
  const QJsonObject object = document.object();
  for (auto it = object.begin(); it != object.end(); ++it) fields.insert(it.key(), it.value().toString());
  return true;
}

namespace {

QList<VerificationRecord::Equipment> EquipmentFrom(const QString& text, const Session& session,
                                                   const QString& doing, qint64 id) {
  QList<VerificationRecord::Equipment> list;
  if (text.isEmpty()) return list;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isArray())
    session.Fail(doing, QStringLiteral("the equipment of record %1 cannot be read (%2)")
                            .arg(id)
                            .arg(error.errorString()));
  for (const QJsonValue& value : document.array()) {
    const QJsonObject o = value.toObject();
    VerificationRecord::Equipment e;
    e.kind = o.value(QLatin1String("kind")).toString();
    e.name = o.value(QLatin1String("name")).toString();
    e.model = o.value(QLatin1String("model")).toString();
    e.serial = o.value(QLatin1String("serial")).toString();
    e.certificateNumber = o.value(QLatin1String("certificate_number")).toString();
    e.due = QDate::fromString(o.value(QLatin1String("due")).toString(), Qt::ISODate);
    e.inForce = o.value(QLatin1String("in_force")).toString() != QLatin1String("0");
    list << e;
  }
  return list;
}

}  // namespace

// ---- cells ------------------------------------------------------------------------------------------

Cell Cell::OfText(const QString& text) {
  return text.isEmpty() ? OfUtf8(QByteArray("")) : OfUtf8(text.toUtf8());
}

Cell Cell::OfUtf8(QByteArray utf8) {
  Cell cell;
  cell.kind = Kind::Text;
  cell.utf8 = std::move(utf8);
  if (cell.utf8.isNull()) cell.utf8 = QByteArray("");
  return cell;
}

Cell Cell::OfReal(double value) {
  Cell cell;
  cell.kind = Kind::Real;
  cell.real = value;
  return cell;
}

Cell Cell::OfInteger(qint64 value) {
  Cell cell;
  cell.kind = Kind::Integer;
  cell.integer = value;
  return cell;
}

Cell Cell::OfReference(qint64 id) {
  Cell cell = OfInteger(id);
  cell.null = id == 0;
  return cell;
}

Cell Cell::OfDate(const QDate& date) {
  Cell cell;
  cell.null = !date.isValid();
  if (!cell.null) cell.utf8 = date.toString(Qt::ISODate).toLatin1();
  return cell;
}

QByteArray FieldsJson(const QMap<QString, QString>& fields) {
  thread_local std::string out;
  out.clear();
  out.reserve(std::size_t(fields.size()) * 24);
  out += '{';
  bool first = true;
  for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
    if (!first) out += ',';
    first = false;
    AppendJsonString(out, it.key());
    out += ':';
    AppendJsonString(out, it.value());
  }
  out += '}';
  return QByteArray(out.data(), qsizetype(out.size()));
}

Cells RecordCells(const VerificationRecord& r) {
  static const bool checked = (CheckOrder(RecordsTable(), kRecordCellColumns), true);
  (void)checked;
  Cells cells;
  cells.reserve(std::size(kRecordCellColumns));
  cells.push_back(Cell::OfText(UtcText(r.savedAt)));
  cells.push_back(Cell::OfText(r.station));
  cells.push_back(Cell::OfText(r.operatorName));
  cells.push_back(Cell::OfText(r.serial));
  cells.push_back(Cell::OfText(r.maker));
  cells.push_back(Cell::OfText(r.model));
  cells.push_back(Cell::OfText(r.sensor));
  cells.push_back(Cell::OfText(r.accuracyClass));
  cells.push_back(Cell::OfText(r.ambient));
  cells.push_back(Cell::OfText(r.humidity));
  cells.push_back(Cell::OfText(r.note));
  cells.push_back(Cell::OfText(r.standardSerial));
  cells.push_back(Cell::OfReference(r.certificateId));
  cells.push_back(Cell::OfText(r.certificateNumber));
  cells.push_back(Cell::OfDate(r.certificateDue));
  cells.push_back(Cell::OfReal(r.a8));
  cells.push_back(Cell::OfReal(r.b8));
  cells.push_back(Cell::OfReal(r.rtp));
  cells.push_back(Cell::OfReal(r.w100));
  cells.push_back(Cell::OfInteger(r.measuredRtpUsed ? 1 : 0));
  cells.push_back(Cell::OfUtf8(FieldsJson(r.fields)));
  cells.push_back(Cell::OfText(r.overallVerdict));
  cells.push_back(Cell::OfText(r.programVersion));
  cells.push_back(Cell::OfText(r.client));
  cells.push_back(Cell::OfText(r.clientAddress));
  cells.push_back(Cell::OfDate(r.verificationDate));
  cells.push_back(Cell::OfText(r.place));
  cells.push_back(Cell::OfText(r.verificationKind));
  cells.push_back(Cell::OfText(r.elementType));
  cells.push_back(Cell::OfText(r.wiring));
  cells.push_back(Cell::OfText(r.appearance));
  cells.push_back(Cell::OfText(r.appearanceRemark));
  cells.push_back(Cell::OfText(r.insulation));
  cells.push_back(Cell::OfText(r.insulationLimit));
  cells.push_back(Cell::OfText(r.insulationVerdict));
  cells.push_back(Cell::OfText(r.checker));
  cells.push_back(Cell::OfText(r.standardGrade));
  cells.push_back(Cell::OfInteger(r.standardExpired ? 1 : 0));
  cells.push_back(Cell::OfUtf8(EquipmentJson(r.equipment)));
  cells.push_back(Cell::OfText(r.warnings));
  cells.push_back(Cell::OfText(r.rawReadings));
  cells.push_back(Cell::OfText(r.acceptedOutliers));
  return cells;
}

VerificationRecord RecordFrom(const Columns& c, const Session& session, const QString& doing) {
  VerificationRecord r;
  r.id = c["id"].toLongLong();
  r.savedAt = FromUtcText(c["saved_at"]);
  r.station = c["station"].toString();
  r.operatorName = c["operator_name"].toString();
  r.serial = c["serial"].toString();
  r.maker = c["maker"].toString();
  r.model = c["model"].toString();
  r.sensor = c["sensor"].toString();
  r.accuracyClass = c["accuracy_class"].toString();
  r.ambient = c["ambient"].toString();
  r.humidity = c["humidity"].toString();
  r.note = c["note"].toString();
  r.standardSerial = c["standard_serial"].toString();
  const QVariant certificate = c["certificate_id"];
  r.certificateId = certificate.isNull() ? 0 : certificate.toLongLong();
  r.certificateNumber = c["certificate_number"].toString();
  r.certificateDue = DateFrom(c["certificate_due"]);
  r.a8 = c["a8"].toDouble();
  r.b8 = c["b8"].toDouble();
  r.rtp = c["rtp"].toDouble();
  r.w100 = c["w100"].toDouble();
  r.measuredRtpUsed = c["measured_rtp_used"].toInt() != 0;
  QString problem;
  if (!FieldsFrom(c["fields"].toString(), r.fields, problem))
    session.Fail(doing, QStringLiteral("the field texts of record %1 cannot be read (%2)").arg(r.id).arg(problem));
  r.overallVerdict = c["overall_verdict"].toString();
  r.programVersion = c["program_version"].toString();
  r.client = c["client"].toString();
  r.clientAddress = c["client_address"].toString();
  r.verificationDate = DateFrom(c["verification_date"]);
  r.place = c["place"].toString();
  r.verificationKind = c["verification_kind"].toString();
  r.elementType = c["element_type"].toString();
  r.wiring = c["wiring"].toString();
  r.appearance = c["appearance"].toString();
  r.appearanceRemark = c["appearance_remark"].toString();
  r.insulation = c["insulation"].toString();
  r.insulationLimit = c["insulation_limit"].toString();
  r.insulationVerdict = c["insulation_verdict"].toString();
  r.checker = c["checker"].toString();
  r.standardGrade = c["standard_grade"].toString();
  r.standardExpired = c["standard_expired"].toInt() != 0;
  r.equipment = EquipmentFrom(c["equipment"].toString(), session, doing, r.id);
  r.warnings = c["warnings"].toString();
  r.rawReadings = c["raw_readings"].toString();
  r.acceptedOutliers = c["accepted_outliers"].toString();
  return r;
}

Cells CellsByName(const Table& table, const std::vector<std::pair<const char*, Cell>>& named) {
  Cells cells;
  for (const Column* column : ValueColumns(table)) {
    const auto it = std::find_if(named.begin(), named.end(), [&](const auto& value) {
      return std::strcmp(value.first, column->name) == 0;
    });
    if (it == named.end())
      throw std::logic_error(std::string("no value for ") + table.name + "." + column->name);
    cells.push_back(it->second);
  }
  if (cells.size() != named.size())
    throw std::logic_error(std::string("values for columns that ") + table.name + " does not have");
  return cells;
}

Cells StoredCells(const Table& table, const Columns& c) {
  Cells cells;
  for (const Column* column : ValueColumns(table)) {
    const QVariant value = c[column->name];
    switch (column->kind) {
      case ColumnKind::Real:
        cells.push_back(Cell::OfReal(value.toDouble()));
        break;
      case ColumnKind::Flag:
      case ColumnKind::Integer:
        cells.push_back(Cell::OfInteger(value.toLongLong()));
        break;
      case ColumnKind::Reference:
        cells.push_back(Cell::OfReference(value.isNull() ? 0 : value.toLongLong()));
        break;
      case ColumnKind::Date:
        cells.push_back(Cell::OfDate(DateFrom(value)));
        break;
      default:
        cells.push_back(Cell::OfText(value.toString()));
        break;
    }
  }
  return cells;
}

Cells VoidCells(const QString& reason, const QString& voidedBy, const QDateTime& voidedAt) {
  static const bool checked = (CheckOrder(VoidsTable(), kVoidCellColumns), true);
  (void)checked;
  return {Cell::OfText(reason), Cell::OfText(voidedBy), Cell::OfText(UtcText(voidedAt))};
}

// ---- digests and the chain -------------------------------------------------------------------------

QByteArray Sha256Hex(const QByteArray& bytes) {
  // One hasher a thread, reset for each use.
  thread_local QCryptographicHash hasher(QCryptographicHash::Sha256);
  hasher.reset();
  hasher.addData(bytes);
  return hasher.result().toHex();
}


QByteArray Digest(const Table& table, const Cells& cells) {
  // The described columns of each chained table, looked up once.
  static const std::vector<std::pair<const Table*, std::vector<const Column*>>> described = [] {
    std::vector<std::pair<const Table*, std::vector<const Column*>>> list;
    for (const ChainedTable& chained : ChainedTables())
      list.emplace_back(chained.table, ValueColumns(*chained.table));
    return list;
  }();
  std::vector<const Column*> own;
  const std::vector<const Column*>* columnsOf = nullptr;
  for (const auto& [known, columns] : described)
    if (known == &table) columnsOf = &columns;
  if (!columnsOf) columnsOf = &(own = ValueColumns(table));
  const std::vector<const Column*>& columns = *columnsOf;

  char number[32];
  const auto appendNumber = [&](QByteArray& to, auto value, int base) {
    const auto [end, error] = std::to_chars(number, number + sizeof number, value, base);
    (void)error;
    to.append(number, end - number);
  };
  thread_local QByteArray form;
  form.clear();
  form.reserve(4096);
  for (std::size_t i = 0; i < cells.size() && i < columns.size(); ++i) {
    const Cell& cell = cells[i];
    if (columns[i]->digestWhenSet && AtDefault(cell)) continue;
    form += columns[i]->name;
    form += '=';
    if (cell.null) {
      form += "N\n";
      continue;
    }
    switch (cell.kind) {
      case Cell::Kind::Text:
        form += 'T';
        appendNumber(form, cell.utf8.size(), 10);
        form += ':';
        form += cell.utf8;
        break;
      case Cell::Kind::Real: {
        quint64 bits = 0;
        std::memcpy(&bits, &cell.real, sizeof bits);
        form += 'R';
        static constexpr char kHex[] = "0123456789abcdef";
        for (int shift = 60; shift >= 0; shift -= 4) form += kHex[(bits >> shift) & 0xF];
        break;
      }
      case Cell::Kind::Integer:
        form += 'I';
        appendNumber(form, cell.integer, 10);
        break;
    }
    form += '\n';
  }
  return Sha256Hex(form);
}

bool AtDefault(const Cell& cell) {
  if (cell.null) return true;
  switch (cell.kind) {
    case Cell::Kind::Text:
      return cell.utf8.isEmpty();
    case Cell::Kind::Integer:
      return cell.integer == 0;
    case Cell::Kind::Real:
      return false;
  }
  return false;
}

QByteArray ChainStart() { return QByteArray(64, '0'); }


QByteArray ChainHash(const QByteArray& previous, const char* kind, qint64 id, qint64 chainNo,
                     const QByteArray& digest) {
  QByteArray link;
  link.reserve(200);
  link += previous;
  link += '\n';
  link += kind;
  link += '\n';
  link += QByteArray::number(id);
  link += '\n';
  link += QByteArray::number(chainNo);
  link += '\n';
  link += digest;
  return Sha256Hex(link);
}

void BindRow(QSqlQuery& query, const Session& session, qint64 key, const Cells& cells,
             qint64 chainNo, const QByteArray& chainHash) {
  int at = 0;
  query.bindValue(at++, key);
  for (const Cell& cell : cells) {
    if (cell.null) {
      query.bindValue(at++, cell.kind == Cell::Kind::Integer
                                ? QVariant(QMetaType::fromType<qint64>())
                                : QVariant(QMetaType::fromType<QString>()));
      continue;
    }
    switch (cell.kind) {
      case Cell::Kind::Text:
        query.bindValue(at++, QString::fromUtf8(cell.utf8));
        break;
      case Cell::Kind::Real:
        query.bindValue(at++, session.Real(cell.real));
        break;
      case Cell::Kind::Integer:
        query.bindValue(at++, cell.integer);
        break;
    }
  }
  query.bindValue(at++, chainNo);
  query.bindValue(at++, QString::fromLatin1(chainHash));
}

ChainHead LockChain(const Session& session, const QString& doing) {
  if (session.backend == Backend::PostgreSQL)
    session.Run(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kChainLockKey}, doing);
  ChainHead head{0, ChainStart()};
  for (const ChainedTable& chained : ChainedTables()) {
    QSqlQuery q = session.Run(QStringLiteral("SELECT chain_no, chain_hash FROM %1 "
                                             "ORDER BY chain_no DESC LIMIT 1")
                                  .arg(QLatin1String(chained.table->name)),
                              {}, doing);
    if (q.next() && q.value(0).toLongLong() > head.number) {
      head.number = q.value(0).toLongLong();
      head.hash = q.value(1).toString().toLatin1();
    }
  }
  return head;
}

qint64 NextId(const Session& session, const Table& table, const QString& doing) {
  QSqlQuery q = session.Run(QStringLiteral("SELECT MAX(%1) FROM %2")
                                .arg(table.key(), QLatin1String(table.name)),
                            {}, doing);
  return q.next() ? q.value(0).toLongLong() + 1 : 1;
}

// ---- version 1 to 2 ---------------------------------------------------------------------------------

void ChainExistingRows(const Session& session) {
  const QString doing = QStringLiteral("give the kept records their place in the chain");
  struct Entry {
    QString time;
    int order;  // a record before a void of the same moment
    qint64 id;
    const ChainedTable* chained;
    QByteArray digest;
  };
  std::vector<Entry> entries;
  const ChainedTable* records = &ChainedTables()[0];
  const ChainedTable* voids = &ChainedTables()[1];
  {
    // Every column the records have at this version: those added later read as empty.
    QSqlQuery q = session.Run(QStringLiteral("SELECT * FROM records ORDER BY id"), {}, doing);
    const Columns c(q);
    while (q.next()) {
      const VerificationRecord r = RecordFrom(c, session, doing);
      entries.push_back({UtcText(r.savedAt), 0, r.id, records, Digest(RecordsTable(), RecordCells(r))});
    }
    if (q.lastError().isValid()) session.Fail(doing, q.lastError());
  }
  {
    QSqlQuery q = session.Run(
        QStringLiteral("SELECT record_id, reason, voided_by, voided_at FROM voids ORDER BY record_id"),
        {}, doing);
    while (q.next()) {
      const QDateTime at = FromUtcText(q.value(3));
      entries.push_back({UtcText(at), 1, q.value(0).toLongLong(), voids,
                         Digest(VoidsTable(), VoidCells(q.value(1).toString(),
                                                        q.value(2).toString(), at))});
    }
    if (q.lastError().isValid()) session.Fail(doing, q.lastError());
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.order != b.order) return a.order < b.order;
    return a.id < b.id;
  });
  QByteArray previous = ChainStart();
  qint64 number = 0;
  for (const Entry& e : entries) {
    ++number;
    previous = ChainHash(previous, e.chained->kind, e.id, number, e.digest);
    session.Run(QStringLiteral("UPDATE %1 SET chain_no = ?, chain_hash = ? WHERE %2 = ?")
                    .arg(QLatin1String(e.chained->table->name), e.chained->table->key()),
                {number, QString::fromLatin1(previous), e.id}, doing);
  }
}

// ---- the audit --------------------------------------------------------------------------------------

AuditResult AuditChain(const Session& session, const std::atomic<bool>* stop) {
  const QString doing = QStringLiteral("check the chain of records");
  constexpr int kPage = 2000;
  AuditResult result;
  QByteArray previous = ChainStart();
  qint64 expected = 1;
  // Each chained table read in chain order, a page at a time, merged into one walk.
  struct Stream {
    const ChainedTable* chained;
    std::vector<std::tuple<qint64, qint64, QByteArray, QByteArray>> page;  // no, id, hash, digest
    std::size_t at = 0;
    qint64 after = -1;
    bool done = false;
  };
  std::vector<Stream> streams;
  for (const ChainedTable& chained : ChainedTables()) streams.push_back({&chained, {}, 0, -1, false});

  const auto fill = [&](Stream& s) {
    if (s.done || s.at < s.page.size()) return;
    s.page.clear();
    s.at = 0;
    const Table& table = *s.chained->table;
    QSqlQuery q = session.Run(
        QStringLiteral("SELECT %1 FROM %2 t WHERE t.chain_no > ? ORDER BY t.chain_no LIMIT %3")
            .arg(ColumnList(table, QStringLiteral("t")), QLatin1String(table.name))
            .arg(kPage),
        {s.after}, doing);
    const Columns c(q);
    while (q.next()) {
      const qint64 number = c["chain_no"].toLongLong();
      const qint64 id = c[table.keyColumn().name].toLongLong();
      QByteArray digest;
      if (&table == &RecordsTable()) {
        digest = Digest(table, RecordCells(RecordFrom(c, session, doing)));
      } else if (&table == &VoidsTable()) {
        digest = Digest(table, VoidCells(c["reason"].toString(), c["voided_by"].toString(),
                                         FromUtcText(c["voided_at"])));
      } else {
        digest = Digest(table, StoredCells(table, c));
      }
      s.page.emplace_back(number, id, c["chain_hash"].toString().toLatin1(), digest);
      s.after = number;
    }
    if (q.lastError().isValid()) session.Fail(doing, q.lastError());
    if (s.page.empty()) s.done = true;
  };

  // Entries kept outside the program (chain number 0) are named first.
  for (const ChainedTable& chained : ChainedTables()) {
    QSqlQuery q = session.Run(QStringLiteral("SELECT %1 FROM %2 WHERE chain_no <= 0 ORDER BY %1 LIMIT 1")
                                  .arg(chained.table->key(), QLatin1String(chained.table->name)),
                              {}, doing);
    if (q.next()) {
      result.intact = false;
      result.kind = QLatin1String(chained.kind);
      result.id = q.value(0).toLongLong();
      result.problem = QStringLiteral("%1 %2 has no place in the chain: it was not kept by Vestrel")
                           .arg(result.kind)
                           .arg(result.id);
      return result;
    }
  }

  for (;;) {
    if (stop && stop->load(std::memory_order_relaxed)) {
      result.stopped = true;
      return result;
    }
    Stream* next = nullptr;
    for (Stream& s : streams) {
      fill(s);
      if (s.done) continue;
      if (!next || std::get<0>(s.page[s.at]) < std::get<0>(next->page[next->at])) next = &s;
    }
    if (!next) break;
    const auto& [number, id, hash, digest] = next->page[next->at++];
    const QString what = QStringLiteral("%1 %2").arg(QLatin1String(next->chained->kind)).arg(id);
    if (number != expected) {
      result.intact = false;
      result.kind = QLatin1String(next->chained->kind);
      result.id = id;
      result.problem =
          number > expected
              ? QStringLiteral("the chain is broken before %1: entry %2 is missing").arg(what).arg(expected)
              : QStringLiteral("%1 repeats the chain's entry %2").arg(what).arg(number);
      return result;
    }
    const QByteArray computed = ChainHash(previous, next->chained->kind, id, number, digest);
    if (computed != hash) {
      result.intact = false;
      result.kind = QLatin1String(next->chained->kind);
      result.id = id;
      result.problem = QStringLiteral("%1 (entry %2 of the chain) does not match its hash: it was "
                                      "changed after it was kept")
                           .arg(what)
                           .arg(number);
      return result;
    }
    previous = hash;
    ++expected;
    ++result.entries;
  }
  return result;
}

}  // namespace db
