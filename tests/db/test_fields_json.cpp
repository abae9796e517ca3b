// The field texts of a record as stored (a JSON object of texts) and read back: what FieldsJson
// writes comes back unchanged, JSON of another form (white space, other values, escapes of every
// kind) reads as Qt's JSON reader reads it, and a text that is no JSON object is refused.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <vector>

#include "db/RowCodec.h"

namespace {

using Fields = QMap<QString, QString>;

// What Qt's JSON reader makes of the text (the way the fields were read before); false when it
// refuses the text or it is no object.
bool QtReads(const QString& json, Fields& fields) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
  const QJsonObject object = document.object();
  fields.clear();
  for (auto it = object.begin(); it != object.end(); ++it) fields.insert(it.key(), it.value().toString());
  return true;
}

TEST(FieldsJson, WhatIsWrittenReadsBackUnchanged) {
  const QString longText(10000, QChar(u'温'));
  const std::vector<Fields> cases = {
      {},
      {{QStringLiteral("Edit1"), QStringLiteral("100.0011")}, {QStringLiteral("Edit2"), QString()}},
      {{QStringLiteral("引号\"与反斜杠\\"), QStringLiteral("\"\\/\"")}},
      {{QStringLiteral("ctl"), QStringLiteral("tab\tnew\nline\r\n\b\f") + QChar(1) + QChar(0x1F)}},
      {{QStringLiteral("emoji"), QStringLiteral("温度 \U0001F321 ok")}, {QStringLiteral("Edit3"), longText}},
      {{QStringLiteral("\U0001F600"), QStringLiteral("key beyond the first 65,536")}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const QString json = QString::fromUtf8(db::FieldsJson(cases[i]));
    Fields read{{QStringLiteral("left over"), QStringLiteral("x")}};
    QString problem;
    ASSERT_TRUE(db::FieldsFrom(json, read, problem)) << problem.toStdString();
    EXPECT_EQ(read, cases[i]);
    Fields qt;
    ASSERT_TRUE(QtReads(json, qt));
    EXPECT_EQ(qt, cases[i]);
  }
}

TEST(FieldsJson, RecordsOfOtherKeysOneAfterAnotherKeepTheirOwnKeys) {
  // The reader shares a key with the record read before at the same place: records whose keys
  // differ there must still read their own.
  const Fields a{{QStringLiteral("Edit1"), QStringLiteral("1")}, {QStringLiteral("Edit2"), QStringLiteral("2")}};
  const Fields b{{QStringLiteral("Edit1"), QStringLiteral("3")}, {QStringLiteral("Edit9"), QStringLiteral("4")},
                 {QStringLiteral("Zeta"), QStringLiteral("5")}};
  const Fields c{{QStringLiteral("Alpha"), QStringLiteral("6")}};
  for (const Fields& expected : {a, b, c, a, b, a}) {
    Fields read;
    QString problem;
    ASSERT_TRUE(db::FieldsFrom(QString::fromUtf8(db::FieldsJson(expected)), read, problem));
    EXPECT_EQ(read, expected);
  }
}

TEST(FieldsJson, OtherFormsReadAsQtReadsThemAndBadTextIsRefused) {
  struct Case {
    const char16_t* json;
    bool reads;
    Fields expected;
  };
  const QString smile = QStringLiteral("\U0001F600");
  const std::vector<Case> cases = {
      {u"{\"a\":\"\\u0041\\u00e9\\u4e2D\"}", true, {{QStringLiteral("a"), QStringLiteral("A\u00e9\u4e2d")}}},
      {u"{\"a\":\"\\ud83d\\ude00\",\"b\":\"x\\uD83D\\uDE00y\"}", true,
       {{QStringLiteral("a"), smile}, {QStringLiteral("b"), QStringLiteral("x") + smile + QStringLiteral("y")}}},
      {u"{\"\\u0041\\\"k\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"}", true,
       {{QStringLiteral("A\"k"), QStringLiteral("\"\\/\b\f\n\r\t")}}},
      // A unit of a pair alone, and raw control characters, which Qt's reader takes as they are.
      {u"{\"a\":\"\\ud83d\",\"b\":\"\\ude00x\",\"c\":\"\\ud83d\\u0041\"}", true,
       {{QStringLiteral("a"), QString(QChar(0xD83D))},
        {QStringLiteral("b"), QString(QChar(0xDE00)) + QLatin1Char('x')},
        {QStringLiteral("c"), QString(QChar(0xD83D)) + QLatin1Char('A')}}},
      {u"{\"a\":\"x\u0001y\"}", true, {{QStringLiteral("a"), QStringLiteral("x\u0001y")}}},
      // An escape JSON does not know: Qt's reader keeps the letter after the backslash.
      {u"{\"a\":\"\\x41\"}", true, {{QStringLiteral("a"), QStringLiteral("x41")}}},
      // White space, keys out of order, a key twice (the last counts), values that are no text.
      {u" { \"b\" : \"2\" ,\n\"a\":\"1\" } ", true,
       {{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}}},
      {u"{\"b\":\"2\",\"a\":\"1\"}", true,
       {{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}}},
      {u"{\"a\":\"1\",\"a\":\"2\"}", true, {{QStringLiteral("a"), QStringLiteral("2")}}},
      {u"{\"a\":1,\"b\":\"x\",\"c\":{\"d\":\"e\"},\"f\":null,\"g\":[\"h\"]}", true,
       {{QStringLiteral("a"), QString()}, {QStringLiteral("b"), QStringLiteral("x")}, {QStringLiteral("c"), QString()},
        {QStringLiteral("f"), QString()}, {QStringLiteral("g"), QString()}}},
      {u"{}", true, {}},
      // No JSON object.
      {u"", false, {}},
      {u"[\"a\"]", false, {}},
      {u"\"a\"", false, {}},
      {u"{\"a\":\"1\"", false, {}},
      {u"{\"a\":\"1}", false, {}},
      {u"{\"a\":\"1\",}", false, {}},
      {u"{\"a\":\"1\"}x", false, {}},
      {u"{\"a\":\"\\u00zz\"}", false, {}},
      {u"{\"a\":\"\\u12\"}", false, {}},
      {u"{\"a\":\"1\\\"}", false, {}},
      {u"{a:\"1\"}", false, {}},
  };
  for (const Case& c : cases) {
    const QString json = QString::fromUtf16(c.json);
    SCOPED_TRACE(json.toStdString());
    Fields read;
    QString problem;
    const bool reads = db::FieldsFrom(json, read, problem);
    Fields qt;
    const bool qtReads = QtReads(json, qt);
    ASSERT_EQ(reads, c.reads);
    EXPECT_EQ(qtReads, c.reads);
    if (c.reads) {
      EXPECT_EQ(read, c.expected);
      EXPECT_EQ(qt, c.expected);
      EXPECT_TRUE(problem.isEmpty());
    } else {
      EXPECT_FALSE(problem.isEmpty());
    }
  }
}

}  // namespace
