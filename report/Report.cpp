#include "report/Report.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <vector>

#include "report/Pages.h"
#include "report/Sheet.h"
#include "report/internal/BudgetPage.h"
#include "report/internal/DeviationChart.h"
#include "record/Build.h"
#include "record/Words.h"
#include "verification/Fields.h"

namespace report {
namespace {

using sheet::Units;

constexpr double kLeft = 16;           // mm
constexpr double kWidth = 178;         // mm
constexpr double kTop = 11;            // mm
constexpr double kBottom = 286;        // mm, the lowest line of the footer
constexpr double kRowTallest = 6.8;    // mm, a table row when the page has room
constexpr double kRowLowest = 5.2;     // mm, when a void box, conditions and a note crowd it
constexpr double kChartTallest = 90;   // mm
constexpr double kVerdictLowest = 17;  // mm, the overall verdict's box
constexpr double kHeaderHeight = 9.6;  // mm, a table head of two lines
constexpr double kPadding = 1.2;       // mm, inside a cell

const QString kDash = QStringLiteral("—");

const QString kExpiredMark = QStringLiteral("（证书已过期）");


QString OrDash(const QString& text) { return text.isEmpty() ? kDash : text; }


// A double of the certificate in its shortest exact form, with the window's exponent style
// ("-2.413E-4").
QString CertificateNumber(double v) {
  const bool small = v != 0 && std::fabs(v) < 1e-3;
  QString text = QString::number(v, small ? 'E' : 'G', QLocale::FloatingPointShortest);
  static const QRegularExpression exponent(QStringLiteral("E([+-]?)0*(\\d)"));
  text.replace(exponent, QStringLiteral("E\\1\\2"));
  text.replace(QStringLiteral("E+"), QStringLiteral("E"));
  return text;
}

QString LocalTime(const QDateTime& at) {
  return at.isValid() ? at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : kDash;
}

using sheet::Cell;
namespace named = verification::named;

class Page {
 public:
  // inspectionFirst: the appearance and insulation go on the first page, below the results.
  Page(QPainter& painter, const Units& units, const record::VerificationRecord& record, int pages,
       bool inspectionFirst = false)
      : p_(painter), u_(units), r_(record), pages_(pages), inspectionFirst_(inspectionFirst) {}

  QString field(verification::Field f) const { return r_.text(f); }

  // One row of cells from the left margin.
  void row(double y, double height, const std::vector<Cell>& cells) {
    if (!measuring_) sheet::DrawRow(p_, u_, kLeft, y, height, cells);
  }

  // A section's heading bar; returns the y below it.
  double heading(double y, const QString& text) {
    if (measuring_) return y + sheet::kHeadingAdvance;
    return sheet::DrawHeading(p_, u_, kLeft, y, kWidth, text);
  }

  // The height in mm of n lines of the font.
  double lines(const QFont& font, int n) const {
    return QFontMetricsF(font, p_.device()).lineSpacing() * n / u_.mm(1);
  }

  void render(const ReportOptions& options);
  // Whether the first page holds its sections with the appearance and insulation below the
  // results, at the lowest rows and chart and with the note, and 2 mm to spare.
  bool inspectionFitsFirst(const ReportOptions& options);
  // The second page: the appearance and insulation, the equipment, the repeated readings and the
  // warnings the operator went on past.
  void renderSecond(const ReportOptions& options);
  // The page of the uncertainty budget, after the record's pages and numbered apart from them, so
  // that the record's pages read as they always have.
  void renderBudget(const ReportOptions& options);

 private:
  double header(double y, const ReportOptions& options);
  double voidBox(double y, bool draw);
  double body(double y);
  double thermometer(double y);
  double standard(double y);
  double results(double y);
  void chartAndAlpha(double y, double height);
  double note(double y, double most, bool draw);
  void signatures(double y);
  void footer(int page);
  void stamp();
  double continuedHeader(double y, const ReportOptions& options);
  double inspection(double y);
  double equipment(double y);
  double readings(double y);
  double warnings(double y);

  QPainter& p_;
  const Units& u_;
  const record::VerificationRecord& r_;
  int pages_;
  bool inspectionFirst_;
  double rowH_ = kRowTallest;  // mm
  bool measuring_ = false;     // the sections only work out their heights
};

double Page::header(double y, const ReportOptions& options) {
  p_.setPen(sheet::kInk);
  sheet::DrawFitted(p_, u_, u_.rect(kLeft, y, kWidth, 7.5), Qt::AlignCenter, options.laboratoryName,
                    u_.font(14, true, sheet::Face::Serif));
  y += 8;
  QFont title = u_.font(20, true, sheet::Face::Serif);
  title.setLetterSpacing(QFont::PercentageSpacing, 108);
  sheet::DrawFitted(p_, u_, u_.rect(kLeft, y, kWidth, 10.5), Qt::AlignCenter, options.title, title);
  y += 11;
  p_.setPen(sheet::kMuted);
  p_.setFont(u_.font(8));
  sheet::DrawText(p_, u_.rect(kLeft, y, kWidth, 4.5), Qt::AlignCenter,
                  QStringLiteral("依据 JJG 229-2010《工业铂、铜热电阻检定规程》"));
  y += 6.5;

  p_.setPen(sheet::kInk);
  const QFont info = u_.font(8.5);
  const double third = kWidth / 3;
  sheet::DrawFitted(p_, u_, u_.rect(kLeft, y, third, 5), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("记录编号：%1").arg(r_.id > 0 ? QString::number(r_.id) : kDash),
                    info);
  sheet::DrawFitted(p_, u_, u_.rect(kLeft + third, y, third, 5), Qt::AlignCenter,
                    QStringLiteral("操作员：%1").arg(r_.operatorName), info);
  sheet::DrawFitted(p_, u_, u_.rect(kLeft + 2 * third, y, third, 5),
                    Qt::AlignRight | Qt::AlignVCenter,
                    QStringLiteral("保存时间：%1").arg(LocalTime(r_.savedAt)), info);
  y += 5.6;
  p_.setPen(u_.pen(sheet::kInk, 0.6));
  p_.drawLine(QPointF(u_.mm(kLeft), u_.mm(y)), QPointF(u_.mm(kLeft + kWidth), u_.mm(y)));
  p_.setPen(u_.pen(sheet::kInk, 0.2));
  p_.drawLine(QPointF(u_.mm(kLeft), u_.mm(y + 0.9)),
              QPointF(u_.mm(kLeft + kWidth), u_.mm(y + 0.9)));
  return y + 4;
}

double Page::voidBox(double y, bool draw) {
  if (!r_.voided) return y;
  const QString first = QStringLiteral("本记录已作废　　作废人：%1　　作废时间：%2")
                            .arg(r_.voidedBy, LocalTime(r_.voidedAt));
  const QString reason = QStringLiteral("作废原因：%1").arg(r_.voidReason);
  const double inner = kWidth - 6;
  const double h1 = 5;
  const QFont reasonFont = u_.font(8.5);
  const double h2 =
      sheet::DrawWrapped(p_, u_.rect(kLeft + 3, y + 1 + h1, inner, lines(reasonFont, 3)),
                         Qt::AlignLeft, reason, reasonFont, false) /
      u_.mm(1);
  const double height = h1 + h2 + 3;
  if (draw) {
    p_.setPen(u_.pen(sheet::kFail, 0.5));
    p_.setBrush(QColor(0xc0, 0x10, 0x10, 14));
    p_.drawRect(u_.rect(kLeft, y, kWidth, height));
    p_.setBrush(Qt::NoBrush);
    p_.setPen(sheet::kFail);
    sheet::DrawFitted(p_, u_, u_.rect(kLeft + 3, y + 1, inner, h1),
                      Qt::AlignLeft | Qt::AlignVCenter, first, u_.font(9, true));
    sheet::DrawWrapped(p_, u_.rect(kLeft + 3, y + 1 + h1, inner, h2), Qt::AlignLeft, reason,
                       reasonFont);
  }
  return y + height + 2.5;
}

double Page::body(double y) {
  y = voidBox(y, !measuring_);
  y = thermometer(y);
  y = standard(y);
  y = results(y);
  return inspectionFirst_ ? inspection(y) : y;
}

double Page::thermometer(double y) {
  y = heading(y, QStringLiteral("一、被检温度计"));
  const double l = 24;
  const double v = kWidth / 2 - l;
  row(y, rowH_,
      {{QStringLiteral("出厂编号"), l, Cell::Label},
       {r_.serial, v},
       {QStringLiteral("制造厂"), l, Cell::Label},
       {r_.maker, v}});
  y += rowH_;
  row(y, rowH_,
      {{QStringLiteral("型号"), l, Cell::Label},
       {r_.model, v},
       {QStringLiteral("分度号"), l, Cell::Label},
       {r_.sensor, v}});
  y += rowH_;
  row(y, rowH_,
      {{QStringLiteral("准确度等级"), l, Cell::Label},
       {r_.accuracyClass, v},
       {QStringLiteral("有效温度范围"), l, Cell::Label},
       {record::ValidRangeOf(r_), v}});
  y += rowH_;
  if (!r_.elementType.isEmpty() || !r_.verificationKind.isEmpty()) {
    row(y, rowH_,
        {{QStringLiteral("元件类型"), l, Cell::Label},
         {OrDash(record::WordName(r_.elementType)), v},
         {QStringLiteral("检定类别"), l, Cell::Label},
         {OrDash(record::WordName(r_.verificationKind)), v}});
    y += rowH_;
  }
  if (!r_.client.isEmpty() || !r_.clientAddress.isEmpty()) {
    row(y, rowH_,
        {{QStringLiteral("送检单位"), l, Cell::Label},
         {OrDash(r_.client), v},
         {QStringLiteral("单位地址"), l, Cell::Label},
         {OrDash(r_.clientAddress), v}});
    y += rowH_;
  }
  return y + 3;
}

double Page::standard(double y) {
  y = heading(y, QStringLiteral("二、标准器及检定条件"));
  const double l = 24;
  const double v = kWidth / 2 - l;
  QString number = r_.certificateNumber;
  if (number.isEmpty() && r_.certificateId == 0) number = QStringLiteral("（内置证书）");
  row(y, rowH_,
      {{QStringLiteral("标准器编号"), l, Cell::Label},
       {r_.standardSerial, v},
       {QStringLiteral("证书编号"), l, Cell::Label},
       {number, v}});
  y += rowH_;
  QString due = r_.certificateDue.isValid()
                    ? r_.certificateDue.toString(QStringLiteral("yyyy-MM-dd"))
                    : kDash;
  if (r_.standardExpired) due += kExpiredMark;
  row(y, rowH_,
      {{QStringLiteral("证书有效期至"), l, Cell::Label},
       {due, v, r_.standardExpired ? Cell::Alert : Cell::Value},
       {QStringLiteral("读数次数"), l, Cell::Label},
       {field(named::reading_count), v}});
  y += rowH_;
  if (!r_.standardGrade.isEmpty() || !r_.wiring.isEmpty()) {
    row(y, rowH_,
        {{QStringLiteral("标准器等级"), l, Cell::Label},
         {OrDash(r_.standardGrade), v},
         {QStringLiteral("接线方式"), l, Cell::Label},
         {OrDash(record::WordName(r_.wiring)), v}});
    y += rowH_;
  }
  const double cl = 12;
  const double cv = kWidth / 4 - cl;
  const QString rtp = r_.measuredRtpUsed
                          ? QStringLiteral("%1（实测值）").arg(CertificateNumber(r_.rtp))
                          : CertificateNumber(r_.rtp);
  row(y, rowH_,
      {{QStringLiteral("a8"), cl, Cell::Label},
       {CertificateNumber(r_.a8), cv},
       {QStringLiteral("b8"), cl, Cell::Label},
       {CertificateNumber(r_.b8), cv},
       {QStringLiteral("Rtp"), cl, Cell::Label},
       {rtp, cv},
       {QStringLiteral("W100"), cl, Cell::Label},
       {CertificateNumber(r_.w100), cv}});
  y += rowH_;
  if (!r_.ambient.isEmpty() || !r_.humidity.isEmpty()) {
    const QString ambient = r_.ambient.isEmpty() ? kDash : QStringLiteral("%1 ℃").arg(r_.ambient);
    const QString humidity =
        r_.humidity.isEmpty() ? kDash : QStringLiteral("%1 %RH").arg(r_.humidity);
    row(y, rowH_,
        {{QStringLiteral("环境温度"), l, Cell::Label},
         {ambient, v},
         {QStringLiteral("相对湿度"), l, Cell::Label},
         {humidity, v}});
    y += rowH_;
  }
  if (r_.verificationDate.isValid() || !r_.place.isEmpty()) {
    row(y, rowH_,
        {{QStringLiteral("检定日期"), l, Cell::Label},
         {r_.verificationDate.isValid() ? r_.verificationDate.toString(QStringLiteral("yyyy-MM-dd")) : kDash, v},
         {QStringLiteral("检定地点"), l, Cell::Label},
         {OrDash(r_.place), v}});
    y += rowH_;
  }
  return y + 3;
}

double Page::results(double y) {
  y = heading(y, QStringLiteral("三、检定数据及结果"));
  const QString thirdPoint = field(named::t).trimmed().isEmpty()
                                 ? QStringLiteral("t ℃")
                                 : QStringLiteral("t = %1 ℃").arg(field(named::t).trimmed());
  const QString points[3] = {QStringLiteral("0 ℃"), QStringLiteral("100 ℃"), thirdPoint};

  // Readings and what follows from them.
  const double p = 25.5;
  const double c = (kWidth - p) / 5;
  row(y, kHeaderHeight,
      {{QStringLiteral("检定点"), p, Cell::Head},
       {QStringLiteral("标准器读数\nRi* / Ω"), c, Cell::Head},
       {QStringLiteral("被检读数\nRi / Ω"), c, Cell::Head},
       {QStringLiteral("槽温偏差\n△ti* / ℃"), c, Cell::Head},
       {QStringLiteral("修正后电阻\nRt' / Ω"), c, Cell::Head},
       {QStringLiteral("偏差\n△ti / ℃"), c, Cell::Head}});
  y += kHeaderHeight;
  const verification::Field readings[3][5] = {
      {named::rs0, named::ri0, named::bath_deviation_0, named::corrected_resistance_0, named::point_deviation_0},
      {named::rs100, named::ri100, named::bath_deviation_100, named::corrected_resistance_100,
       named::point_deviation_100},
      {named::rst, named::rit, named::bath_deviation_t, named::corrected_resistance_t, named::point_deviation_t}};
  for (int i = 0; i < 3; ++i) {
    std::vector<Cell> cells{{points[i], p, Cell::Label}};
    for (const verification::Field name : readings[i]) cells.push_back({field(name), c});
    row(y, rowH_, cells);
    y += rowH_;
  }
  y += 2.5;

  // Tolerances and verdicts of Table 5 (0 °C and 100 °C) and Table 1.
  const double n = (kWidth - p) / 6;
  const double w[6] = {n * 1.1, n * 0.9, n * 1.1, n * 1.1, n * 0.9, n * 0.9};
  row(y, kHeaderHeight,
      {{QStringLiteral("检定点"), p, Cell::Head},
       {QStringLiteral("表5 Rt'允差\n/ Ω"), w[0], Cell::Head},
       {QStringLiteral("表5 Rt'\n结论"), w[1], Cell::Head},
       {QStringLiteral("表1 △ti\n/ ℃"), w[2], Cell::Head},
       {QStringLiteral("表1 △ti允差\n/ ℃"), w[3], Cell::Head},
       {QStringLiteral("表1 △ti\n结论"), w[4], Cell::Head},
       {QStringLiteral("备注"), w[5], Cell::Head}});
  y += kHeaderHeight;
  const verification::Field table5[2][2] = {{named::table5_tolerance_0, named::table5_verdict_0},
                                            {named::table5_tolerance_100, named::table5_verdict_100}};
  const verification::Field table1[3][3] = {
      {named::table1_deviation_0, named::table1_tolerance_0, named::table1_verdict_0},
      {named::table1_deviation_100, named::table1_tolerance_100, named::table1_verdict_100},
      {named::table1_deviation_t, named::table1_tolerance_t, named::table1_verdict_t}};
  for (int i = 0; i < 3; ++i) {
    std::vector<Cell> cells{{points[i], p, Cell::Label}};
    if (i < 2) {
      cells.push_back({field(table5[i][0]), w[0]});
      cells.push_back({field(table5[i][1]), w[1], Cell::Verdict});
    } else {
      cells.push_back({kDash, w[0], Cell::Absent});
      cells.push_back({kDash, w[1], Cell::Absent});
    }
    cells.push_back({field(table1[i][0]), w[2]});
    cells.push_back({field(table1[i][1]), w[3]});
    cells.push_back({field(table1[i][2]), w[4], Cell::Verdict});
    cells.push_back({i < 2 ? QString() : QStringLiteral("表5 不适用"), w[5], Cell::Absent});
    row(y, rowH_, cells);
    y += rowH_;
  }
  return y + 3;
}

void Page::chartAndAlpha(double y, double height) {
  const double chartWidth = 116;
  DrawDeviationChart(p_, u_.rect(kLeft, y, chartWidth, height), u_.mm(1), r_);

  // α with its bounds and verdict, right of the chart.
  const double x = kLeft + chartWidth + 3;
  const double width = kWidth - chartWidth - 3;
  const double l = 21;
  const double v = width - l;
  struct AlphaRow {
    const char* caption;
    verification::Field name;
    Cell::Kind kind;
  };
  const AlphaRow rows[] = {{"α / ℃⁻¹", named::alpha, Cell::Value},
                           {"△α / ℃⁻¹", named::delta_alpha, Cell::Value},
                           {"α允差 max", named::alpha_max, Cell::Value},
                           {"α允差 min", named::alpha_min, Cell::Value},
                           {"α 结论", named::alpha_verdict, Cell::Verdict}};
  double ry = y;
  p_.save();
  p_.translate(u_.mm(x - kLeft), 0);
  row(ry, rowH_, {{QStringLiteral("温度系数 α"), width, Cell::Head}});
  ry += rowH_;
  for (const AlphaRow& a : rows) {
    row(ry, rowH_, {{QString::fromUtf8(a.caption), l, Cell::Label}, {field(a.name), v, a.kind}});
    ry += rowH_;
  }
  p_.restore();

  // The overall verdict, the largest words of the page.
  const double top = ry + 3;
  const QRectF box = u_.rect(x, top, width, y + height - top);
  const bool fail = !record::Passed(r_.overallVerdict);
  const QColor color = fail ? sheet::kFail : sheet::kPassOverall;
  p_.setPen(u_.pen(color, 0.6));
  p_.drawRect(box);
  p_.setPen(u_.pen(color, 0.2));
  p_.drawRect(box.adjusted(u_.mm(0.8), u_.mm(0.8), -u_.mm(0.8), -u_.mm(0.8)));
  p_.setPen(sheet::kInk);
  p_.setFont(u_.font(9.5, true));
  sheet::DrawText(p_, QRectF(box.left(), box.top() + u_.mm(2), box.width(), u_.mm(5)),
                  Qt::AlignCenter, QStringLiteral("检定结论"));
  p_.setPen(color);
  sheet::DrawFitted(p_, u_,
                    QRectF(box.left() + u_.mm(2), box.top() + u_.mm(7), box.width() - u_.mm(4),
                           box.height() - u_.mm(8)),
                    Qt::AlignCenter, r_.overallVerdict, u_.font(26, true, sheet::Face::Serif));
}

double Page::note(double y, double most, bool draw) {
  if (r_.note.isEmpty()) return y;
  const QString text = QStringLiteral("备注：%1").arg(r_.note);
  const QFont font = u_.font(8.5);
  p_.setPen(sheet::kInk);
  const double height =
      sheet::DrawWrapped(p_, u_.rect(kLeft, y, kWidth, std::max(most, lines(font, 1))),
                         Qt::AlignLeft, text, font, draw) /
      u_.mm(1);
  return y + height + 2;
}

// The lines to sign, each with the name the record keeps for it (the operator, the checker) in
// small print under its line.
void Page::signatures(double y) {
  const char* const captions[3] = {"检定员：", "核验员：", "日期："};
  const QString names[3] = {r_.checker.isEmpty() ? QString() : r_.operatorName, r_.checker, QString()};
  const double slot = kWidth / 3;
  p_.setFont(u_.font(9.5));
  const QFontMetricsF metrics(p_.font(), p_.device());
  for (int i = 0; i < 3; ++i) {
    const double x = kLeft + i * slot;
    const QString caption = QString::fromUtf8(captions[i]);
    p_.setPen(sheet::kInk);
    p_.setFont(u_.font(9.5));
    sheet::DrawText(p_, u_.rect(x, y, slot, 6), Qt::AlignLeft | Qt::AlignBottom, caption);
    const double lineStart = u_.mm(x) + metrics.horizontalAdvance(caption) + u_.mm(1);
    p_.setPen(u_.pen(sheet::kInk, 0.25));
    p_.drawLine(QPointF(lineStart, u_.mm(y + 5.6)), QPointF(u_.mm(x + slot - 6), u_.mm(y + 5.6)));
    if (!names[i].isEmpty()) {
      p_.setPen(sheet::kMuted);
      sheet::DrawFitted(p_, u_, QRectF(lineStart, u_.mm(y + 5.9), u_.mm(x + slot - 6) - lineStart, u_.mm(3.2)),
                        Qt::AlignLeft | Qt::AlignVCenter, names[i], u_.font(7));
    }
  }
}

void Page::footer(int page) {
  const double y = kBottom - 4;
  p_.setPen(u_.pen(sheet::kRule, 0.2));
  p_.drawLine(QPointF(u_.mm(kLeft), u_.mm(y)), QPointF(u_.mm(kLeft + kWidth), u_.mm(y)));
  p_.setPen(sheet::kMuted);
  const QFont small = u_.font(7);
  QString left = QStringLiteral("Vestrel %1").arg(r_.programVersion);
  if (!r_.station.isEmpty()) left += QStringLiteral("　·　工作站：%1").arg(r_.station);
  sheet::DrawFitted(p_, u_, u_.rect(kLeft, y + 0.5, kWidth * 0.75, 3.5),
                    Qt::AlignLeft | Qt::AlignVCenter, left, small);
  sheet::DrawFitted(p_, u_, u_.rect(kLeft + kWidth * 0.75, y + 0.5, kWidth * 0.25, 3.5),
                    Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("第 %1 页　共 %2 页").arg(page).arg(pages_), small);
}

void Page::stamp() {
  if (!r_.voided) return;
  p_.save();
  p_.translate(u_.mm(sheet::kPageWidth / 2), u_.mm(150));
  p_.rotate(-24);
  const QColor red(0xc0, 0x10, 0x10, 80);
  QFont font = u_.font(96, true, sheet::Face::Serif);
  font.setLetterSpacing(QFont::PercentageSpacing, 115);
  p_.setFont(font);
  const QRectF box = u_.rect(-62, -30, 124, 60);
  p_.setPen(u_.pen(red, 1.6));
  p_.drawRoundedRect(box, u_.mm(4), u_.mm(4));
  p_.setPen(u_.pen(red, 0.5));
  p_.drawRoundedRect(box.adjusted(u_.mm(2.2), u_.mm(2.2), -u_.mm(2.2), -u_.mm(2.2)), u_.mm(3),
                     u_.mm(3));
  p_.setPen(red);
  sheet::DrawText(p_, box, Qt::AlignCenter, QStringLiteral("作废"));
  p_.restore();
}

bool Page::inspectionFitsFirst(const ReportOptions& options) {
  const double top = header(kTop, options);
  const double signaturesTop = kBottom - 4 - 11;
  inspectionFirst_ = true;
  measuring_ = true;
  rowH_ = kRowLowest;
  const double below = body(top);
  measuring_ = false;
  const double noteWanted = note(0, lines(u_.font(8.5), 3), false);
  // As render() lays the page out: the chart at its lowest, the note, the lines to sign.
  return below + 6 * kRowLowest + 3 + kVerdictLowest + 3 + noteWanted + 2 <= signaturesTop - 3.5;
}

void Page::render(const ReportOptions& options) {
  const double top = header(kTop, options);
  const double signaturesTop = kBottom - 4 - 11;
  const QFont noteFont = u_.font(8.5);

  // The sections above the chart grow by their rows: body(r) = fixed + rows * r. Rows are as
  // tall as the chart, the α column beside it, the note (up to three lines) and the signatures
  // allow.
  measuring_ = true;
  rowH_ = 0;
  const double fixed = body(top);
  rowH_ = 1;
  const double rows = body(top) - fixed;
  measuring_ = false;
  const double noteWanted = note(0, lines(noteFont, 3), false);
  auto chartLowest = [](double r) { return 6 * r + 3 + kVerdictLowest; };
  // chart + rows * r + fixed + gaps + note = signaturesTop, with the chart at its lowest.
  const double room = signaturesTop - 3.5 - noteWanted - fixed - 3 - kVerdictLowest;
  rowH_ = std::clamp(room / (rows + 6), kRowLowest, kRowTallest);

  const double y = body(top);
  const double free = signaturesTop - 3.5 - y;
  const double noteHeight = r_.note.isEmpty() ? 0
                                              : std::clamp(free - chartLowest(rowH_) - 2,
                                                           lines(noteFont, 1), noteWanted - 2);
  const double chartHeight = std::clamp(free - (r_.note.isEmpty() ? 0 : noteHeight + 2),
                                        chartLowest(rowH_), kChartTallest);
  chartAndAlpha(y, chartHeight);
  note(y + chartHeight + 3.5, noteHeight, true);
  signatures(signaturesTop);
  footer(1);
  stamp();
}

// ---- the second page ------------------------------------------------------------------------------

double Page::continuedHeader(double y, const ReportOptions& options) {
  p_.setPen(sheet::kInk);
  sheet::DrawFitted(p_, u_, u_.rect(kLeft, y, kWidth, 6), Qt::AlignCenter,
                    QStringLiteral("%1　%2（续）").arg(options.laboratoryName, options.title),
                    u_.font(11, true, sheet::Face::Serif));
  y += 7.5;
  const QFont info = u_.font(8.5);
  const double half = kWidth / 2;
  sheet::DrawFitted(p_, u_, u_.rect(kLeft, y, half, 5), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("记录编号：%1").arg(r_.id > 0 ? QString::number(r_.id) : kDash), info);
  sheet::DrawFitted(p_, u_, u_.rect(kLeft + half, y, half, 5), Qt::AlignRight | Qt::AlignVCenter,
                    QStringLiteral("出厂编号：%1").arg(r_.serial), info);
  y += 5.6;
  p_.setPen(u_.pen(sheet::kInk, 0.6));
  p_.drawLine(QPointF(u_.mm(kLeft), u_.mm(y)), QPointF(u_.mm(kLeft + kWidth), u_.mm(y)));
  return y + 4;
}

double Page::inspection(double y) {
  if (r_.appearance.isEmpty() && r_.appearanceRemark.isEmpty() && r_.insulation.isEmpty()) return y;
  y = heading(y, QStringLiteral("四、外观及绝缘电阻"));
  const double l = 24;
  const double v = kWidth / 2 - l;
  row(y, rowH_,
      {{QStringLiteral("外观"), l, Cell::Label},
       {OrDash(r_.appearance), v, r_.appearance.isEmpty() ? Cell::Absent : Cell::Verdict},
       {QStringLiteral("外观说明"), l, Cell::Label},
       {OrDash(r_.appearanceRemark), v}});
  y += rowH_;
  const double w = (kWidth - 3 * l) / 3;
  row(y, rowH_,
      {{QStringLiteral("绝缘电阻"), l, Cell::Label},
       {r_.insulation.isEmpty() ? kDash : QStringLiteral("%1 MΩ").arg(r_.insulation), w},
       {QStringLiteral("限值"), l, Cell::Label},
       {r_.insulationLimit.isEmpty() ? kDash : QStringLiteral("≥ %1 MΩ").arg(r_.insulationLimit), w},
       {QStringLiteral("绝缘电阻结论"), l, Cell::Label},
       {OrDash(r_.insulationVerdict), w, r_.insulationVerdict.isEmpty() ? Cell::Absent : Cell::Verdict}});
  return y + rowH_ + 3;
}

double Page::equipment(double y) {
  if (r_.equipment.isEmpty()) return y;
  y = heading(y, QStringLiteral("五、配套设备"));
  const double w[6] = {20, 36, 28, 28, 32, kWidth - 144};
  row(y, rowH_,
      {{QStringLiteral("类别"), w[0], Cell::Head},
       {QStringLiteral("名称"), w[1], Cell::Head},
       {QStringLiteral("型号"), w[2], Cell::Head},
       {QStringLiteral("编号"), w[3], Cell::Head},
       {QStringLiteral("证书编号"), w[4], Cell::Head},
       {QStringLiteral("有效期至"), w[5], Cell::Head}});
  y += rowH_;
  for (const record::VerificationRecord::Equipment& e : r_.equipment) {
    QString due = e.due.isValid() ? e.due.toString(QStringLiteral("yyyy-MM-dd")) : kDash;
    if (!e.inForce) due += kExpiredMark;
    row(y, rowH_,
        {{record::WordName(e.kind), w[0]},
         {e.name, w[1]},
         {OrDash(e.model), w[2]},
         {e.serial, w[3]},
         {OrDash(e.certificateNumber), w[4]},
         {due, w[5], e.inForce ? Cell::Value : Cell::Alert}});
    y += rowH_;
  }
  return y + 3;
}

// The repeated readings of the grid that produced the inputs, in the rows the reading count takes
// (every row holding a reading when the count is no number), and the means the fill wrote.
double Page::readings(double y) {
  const auto kept = [this](const verification::Grid& grid) {
    for (const auto& column : grid)
      for (verification::Field cell : column)
        if (r_.fields.contains(record::FieldKey(cell))) return true;
    return false;
  };
  std::vector<std::pair<QString, const verification::Grid*>> grids;
  if (kept(verification::kFourWireGrid))
    grids.emplace_back(QStringLiteral("四线制读数"), &verification::kFourWireGrid);
  if (kept(verification::kThreeWireGridA))
    grids.emplace_back(QStringLiteral("三线制第一次读数 Ra"), &verification::kThreeWireGridA);
  if (kept(verification::kThreeWireGridB))
    grids.emplace_back(QStringLiteral("三线制第二次读数 Rb"), &verification::kThreeWireGridB);
  if (grids.empty()) return y;
  y = heading(y, QStringLiteral("六、重复读数（求平均值所用）"));
  bool countOk = false;
  const int count = field(named::reading_count).trimmed().toInt(&countOk);
  // Grid columns: the standard at 0 °C, at 100 °C, the thermometer at 0 °C, at 100 °C; shown as
  // the table of readings above orders them.
  const int order[4] = {0, 2, 1, 3};
  const double p = 25.5;
  const double c = (kWidth - p) / 4;
  for (const auto& [title, grid] : grids) {
    row(y, kHeaderHeight,
        {{title, p, Cell::Head},
         {QStringLiteral("标准器 0 ℃\nRi* / Ω"), c, Cell::Head},
         {QStringLiteral("被检 0 ℃\nRi / Ω"), c, Cell::Head},
         {QStringLiteral("标准器 100 ℃\nRi* / Ω"), c, Cell::Head},
         {QStringLiteral("被检 100 ℃\nRi / Ω"), c, Cell::Head}});
    y += kHeaderHeight;
    for (int n = 0; n < 6; ++n) {
      std::vector<Cell> cells{{QStringLiteral("第 %1 次").arg(n + 1), p, Cell::Label}};
      bool any = false;
      for (const int column : order) {
        const QString text = field((*grid)[std::size_t(column)][std::size_t(n)]);
        any = any || !text.trimmed().isEmpty();
        cells.push_back({text, c});
      }
      if (countOk ? n >= count : !any) continue;
      row(y, rowH_, cells);
      y += rowH_;
    }
  }
  // The means the fill wrote into the inputs (for three-wire readings 2·Ra − Rb).
  std::vector<Cell> means{{QStringLiteral("平均值"), p, Cell::Label}};
  for (const verification::Field name : {named::rs0, named::ri0, named::rs100, named::ri100})
    means.push_back({field(name), c});
  row(y, rowH_, means);
  return y + rowH_ + 3;
}

double Page::warnings(double y) {
  if (r_.warnings.isEmpty()) return y;
  y = heading(y, QStringLiteral("七、保存时已确认的提示"));
  const QFont font = u_.font(8.5);
  p_.setPen(sheet::kFail);
  const double height = sheet::DrawWrapped(p_, u_.rect(kLeft + 2, y, kWidth - 4, kBottom - 25 - y),
                                           Qt::AlignLeft, r_.warnings, font) /
                        u_.mm(1);
  return y + height + 3;
}

void Page::renderSecond(const ReportOptions& options) {
  rowH_ = kRowTallest;
  double y = continuedHeader(kTop, options);
  if (!inspectionFirst_) y = inspection(y);
  y = equipment(y);
  y = readings(y);
  warnings(y);
  footer(2);
  stamp();
}

void Page::renderBudget(const ReportOptions& options) {
  const double y = continuedHeader(kTop, options);
  budget::Draw(p_, u_, kLeft, y, kWidth, kBottom - 6, r_.uncertainty);
  const double line = kBottom - 4;
  p_.setPen(u_.pen(sheet::kRule, 0.2));
  p_.drawLine(QPointF(u_.mm(kLeft), u_.mm(line)), QPointF(u_.mm(kLeft + kWidth), u_.mm(line)));
  p_.setPen(sheet::kMuted);
  sheet::DrawFitted(p_, u_, u_.rect(kLeft, line + 0.5, kWidth, 3.5), Qt::AlignRight | Qt::AlignVCenter,
                    QStringLiteral("附页：测量不确定度评定"), u_.font(7));
  stamp();
}

bool HasInspection(const record::VerificationRecord& r) {
  return !r.appearance.isEmpty() || !r.appearanceRemark.isEmpty() || !r.insulation.isEmpty();
}

// Whether the record has what only a second page shows: the equipment, the repeated readings, the
// warnings.
bool HasSecondPage(const record::VerificationRecord& r) {
  if (!r.equipment.isEmpty() || !r.warnings.isEmpty()) return true;
  for (auto it = r.fields.cbegin(); it != r.fields.cend(); ++it) {
    const std::optional<verification::Field> field = verification::FieldByName(it.key().toStdString());
    if (field && verification::IsGridCell(*field)) return true;
  }
  return false;
}

}  // namespace

namespace {

// The appearance and insulation alone would make a second page: they go on the first when it holds
// them, measured with the fonts of a 300 dpi page (the PDF's), which is all a page needs to know.
bool InspectionOnFirstPage(const record::VerificationRecord& record, const ReportOptions& options) {
  if (!HasInspection(record) || HasSecondPage(record)) return false;
  QImage device(1, 1, QImage::Format_RGB32);
  device.setDotsPerMeterX(11811);  // 300 dpi
  device.setDotsPerMeterY(11811);
  QPainter painter(&device);
  const double perMm = 300 / 25.4;
  bool fits = false;
  sheet::DrawOnSheet(painter, QRectF(0, 0, sheet::kPageWidth * perMm, sheet::kPageHeight * perMm),
                     [&](const Units& units) { fits = Page(painter, units, record, 1).inspectionFitsFirst(options); });
  return fits;
}

// The record's own pages, numbered 第 n 页 共 m 页 among themselves.
int RecordPageCount(const record::VerificationRecord& record, const ReportOptions& options) {
  if (HasSecondPage(record)) return 2;
  return !HasInspection(record) || InspectionOnFirstPage(record, options) ? 1 : 2;
}

}  // namespace

int PageCount(const record::VerificationRecord& record, const ReportOptions& options) {
  return RecordPageCount(record, options) + 1;
}

void RenderRecord(QPainter& painter, const QRectF& page, const record::VerificationRecord& record,
                  const ReportOptions& options, int pageNumber) {
  const int pages = RecordPageCount(record, options);
  sheet::DrawOnSheet(painter, page, [&](const Units& units) {
    Page sheetPage(painter, units, record, pages, pages == 1 && HasInspection(record));
    if (pageNumber > pages)
      sheetPage.renderBudget(options);
    else if (pageNumber == 2)
      sheetPage.renderSecond(options);
    else
      sheetPage.render(options);
  });
}

namespace {

// The record's pages, for the PDF writer and the printer.
DrawPage RecordPages(const record::VerificationRecord& record, const ReportOptions& options) {
  return [&record, &options](QPainter& painter, const QRectF& sheet, int index) {
    RenderRecord(painter, sheet, record, options, index + 1);
  };
}

QString DocumentName(const record::VerificationRecord& record, const ReportOptions& options) {
  return QStringLiteral("%1 %2").arg(options.title, record.serial);
}

}  // namespace

QString FileNamePart(const QString& text) {
  QString part = text.trimmed();
  for (QChar& c : part)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("/\\:*?\"<>|").contains(c))
      c = QLatin1Char('_');
  return part;
}

QString PdfFileName(const record::VerificationRecord& record) {
  return QStringLiteral("检定记录%1-%2.pdf").arg(QString::number(record.id), FileNamePart(record.serial));
}

void WritePdf(const QString& path, const record::VerificationRecord& record,
              const ReportOptions& options) {
  WritePdfPages(path,
                {DocumentName(record, options), QStringLiteral("Vestrel %1").arg(record.programVersion),
                 QStringLiteral("the record")},
                PageCount(record, options), RecordPages(record, options));
}

void PrintOn(QPrinter& printer, const record::VerificationRecord& record,
             const ReportOptions& options) {
  PrintPages(printer, PageCount(record, options), RecordPages(record, options));
}

bool PrintRecord(QWidget* parent, const record::VerificationRecord& record,
                 const ReportOptions& options, const PrinterChooser& choose) {
  if (!choose)
    return PrintWithDialog(parent, DocumentName(record, options), PageCount(record, options),
                           RecordPages(record, options));
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setDocName(DocumentName(record, options));
  if (!choose(printer)) return false;
  PrintOn(printer, record, options);
  return true;
}

}  // namespace report
