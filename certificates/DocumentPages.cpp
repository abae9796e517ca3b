#include "certificates/DocumentPages.h"

#include <QFile>
#include <QPainterPath>
#include <QPrinter>
#include <QSysInfo>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "calc/Tolerances.h"
#include "certificates/Capability.h"
#include "certificates/Contents.h"
#include "certificates/DecimalText.h"
#include "certificates/LaboratoryItems.h"
#include "db/Chain.h"
#include "record/Words.h"
#include "report/Pages.h"
#include "report/Sheet.h"
#include "uncertainty/Budget.h"

namespace certificates {
namespace {

namespace sheet = report::sheet;
namespace named = verification::named;
using sheet::Cell;
using sheet::Units;

constexpr double kLeft = 20;            // mm
constexpr double kWidth = 170;          // mm
constexpr double kContentTop = 26;      // mm, below the running head of the pages after the first
constexpr double kContentBottom = 279;  // mm, above the footer
constexpr double kRow = 7;              // mm, a table row
constexpr double kHead = 9.6;           // mm, a table head of two lines
constexpr double kGap = 4;              // mm, after a section

const QString kDash = QStringLiteral("—");
const QString kBasis = QStringLiteral("JJG 229-2010《工业铂、铜热电阻检定规程》");

QString Day(const QDate& day) {
  return day.isValid() ? QStringLiteral("%1年%2月%3日")
                             .arg(day.year())
                             .arg(day.month(), 2, 10, QLatin1Char('0'))
                             .arg(day.day(), 2, 10, QLatin1Char('0'))
                       : kDash;
}

QString OrDash(const QString& text) { return text.trimmed().isEmpty() ? kDash : text; }

bool IsCertificate(const db::Document& d) { return d.kind == QLatin1String(db::kCertificateKind); }

QString NumberCaption(const db::Document& d) {
  return IsCertificate(d) ? QStringLiteral("证书编号") : QStringLiteral("通知书编号");
}

// A stored word of a record by the name the record's documents print; another text as it is.
QString Worded(const QString& stored) { return OrDash(record::WordName(stored)); }

// The laboratory's items the document kept at issue; a document issued before they were kept
// carries those its printer filled in (WithItems), else its laboratory's name alone.
LaboratoryItems KeptItems(const db::Document& d) {
  if (std::optional<LaboratoryItems> kept = ItemsFromJson(d.laboratoryItems)) return *kept;
  LaboratoryItems items;
  items.name = d.laboratory;
  return items;
}

// The thermometer's valid temperature range: its class's range (Table 1) for its element type,
// else the range text the run showed.
QString ValidRange(const record::VerificationRecord& r) {
  const std::optional<calc::Table1Band> band = calc::Table1BandOf(r.accuracyClass.toStdString());
  const auto range = [](double low, double high) {
    return QStringLiteral("%1 ℃ ～ %2 ℃").arg(QString::number(low), QString::number(high));
  };
  if (band && r.elementType == QLatin1String(record::kWireWound)) return range(band->wireLow, band->wireHigh);
  if (band && r.elementType == QLatin1String(record::kFilm)) return range(band->filmLow, band->filmHigh);
  return OrDash(r.text(verification::named::valid_range));
}

// A part of the pages after the first: its height and how it is drawn at y (mm). A part that keeps
// with the next (a heading, a table's head) goes on the page of the part after it.
struct Block {
  double height = 0;
  bool keepWithNext = false;
  std::function<void(QPainter&, const Units&, double y)> draw;
};

Block Heading(const QString& text) {
  return {sheet::kHeadingAdvance, true, [text](QPainter& p, const Units& u, double y) {
            sheet::DrawHeading(p, u, kLeft, y, kWidth, text);
          }};
}

Block Row(std::vector<Cell> cells, double height = kRow, bool keepWithNext = false) {
  return {height, keepWithNext, [cells = std::move(cells), height](QPainter& p, const Units& u, double y) {
            sheet::DrawRow(p, u, kLeft, y, height, cells);
          }};
}

Block Gap() { return {kGap, false, nullptr}; }

// Lines of text across the page, as many as given.
Block Paragraph(const QString& text, int lines) {
  constexpr double kLine = 5;
  return {kLine * lines + 1, false, [text, lines](QPainter& p, const Units& u, double y) {
            p.setPen(sheet::kInk);
            sheet::DrawWrapped(p, u.rect(kLeft, y, kWidth, kLine * lines + 1), Qt::AlignLeft, text,
                               u.font(9));
          }};
}

std::vector<Block> DataBlocks(const db::Document& d, const record::VerificationRecord& r) {
  const auto field = [&r](verification::Field f) { return r.text(f); };
  const LaboratoryItems items = KeptItems(d);
  std::vector<Block> blocks;

  // The basis and the conditions.
  const double l = 28;
  const double v = kWidth / 2 - l;
  blocks.push_back(Heading(QStringLiteral("一、检定依据及检定条件")));
  blocks.push_back(Row({{QStringLiteral("检定依据"), l, Cell::Label}, {kBasis, kWidth - l}}));
  blocks.push_back(Row({{QStringLiteral("原始记录编号"), l, Cell::Label},
                        {r.id > 0 ? QString::number(r.id) : kDash, kWidth - l}}));
  blocks.push_back(Row({{QStringLiteral("检定地点"), l, Cell::Label},
                        {OrDash(r.place), v},
                        {QStringLiteral("检定类别"), l, Cell::Label},
                        {Worded(r.verificationKind), v}}));
  blocks.push_back(Row({{QStringLiteral("环境温度"), l, Cell::Label},
                        {r.ambient.isEmpty() ? kDash : QStringLiteral("%1 ℃").arg(r.ambient), v},
                        {QStringLiteral("相对湿度"), l, Cell::Label},
                        {r.humidity.isEmpty() ? kDash : QStringLiteral("%1 %RH").arg(r.humidity), v}}));
  blocks.push_back(Row({{QStringLiteral("检定日期"), l, Cell::Label},
                        {Day(VerifiedOn(r)), v},
                        {QStringLiteral("感温元件"), l, Cell::Label},
                        {Worded(r.elementType), v}}));
  blocks.push_back(Row({{QStringLiteral("有效温度范围"), l, Cell::Label},
                        {ValidRange(r), v},
                        {QStringLiteral("准确度等级"), l, Cell::Label},
                        {r.accuracyClass.isEmpty() ? kDash : QStringLiteral("%1 级").arg(r.accuracyClass), v}}));
  blocks.push_back(Gap());

  // The measurement standard set the standard belongs to, as its 考核证书 states it.
  blocks.push_back(Heading(QStringLiteral("二、使用的计量标准及配套设备")));
  if (items.standardSet) {
    const LaboratoryItems::StandardSet& set = *items.standardSet;
    const QString validity = set.validFrom.isValid() || set.validUntil.isValid()
                                 ? QStringLiteral("%1 至 %2").arg(Day(set.validFrom), Day(set.validUntil))
                                 : kDash;
    blocks.push_back(Row({{QStringLiteral("计量标准名称"), l, Cell::Label}, {OrDash(set.name), kWidth - l}}, kRow,
                         true));
    blocks.push_back(Row({{QStringLiteral("考核证书号"), l, Cell::Label},
                          {OrDash(set.certificateNumber), v},
                          {QStringLiteral("有效期"), l / 2 + 4, Cell::Label},
                          {validity, v + l / 2 - 4}},
                         kRow, true));
    blocks.push_back(Row({{QStringLiteral("测量范围"), l, Cell::Label},
                          {OrDash(set.measuringRange), v},
                          {QStringLiteral("不确定度/等级"), l, Cell::Label},
                          {OrDash(set.uncertainty), v}}));
  } else {
    blocks.push_back(Row({{QStringLiteral("计量标准名称"), l, Cell::Label},
                          {QStringLiteral("（所用标准器未归属计量标准）"), kWidth - l, Cell::Absent}}));
  }

  // The standard and the other equipment, with the certificate each had that day and the accuracy
  // its certificate states.
  const double w[7] = {30, 20, 22, 28, 22, 32, 16};
  blocks.push_back(Row({{QStringLiteral("名称"), w[0], Cell::Head},
                        {QStringLiteral("型号"), w[1], Cell::Head},
                        {QStringLiteral("编号"), w[2], Cell::Head},
                        {QStringLiteral("证书编号"), w[3], Cell::Head},
                        {QStringLiteral("证书有效期至"), w[4], Cell::Head},
                        {QStringLiteral("不确定度/准确度\n等级/最大允许误差"), w[5], Cell::Head},
                        {QStringLiteral("状态"), w[6], Cell::Head}},
                       kHead, true));
  const auto state = [](bool inForce) {
    return inForce ? Cell{QStringLiteral("有效"), 0} : Cell{QStringLiteral("已过期"), 0, Cell::Verdict};
  };
  const auto equipmentRow = [&](const QString& name, const QString& model, const QString& serial,
                                const QString& certificate, const QDate& due, const QString& accuracy,
                                bool inForce) {
    Cell status = state(inForce);
    status.width = w[6];
    return Row({{OrDash(name), w[0]},
                {OrDash(model), w[1]},
                {OrDash(serial), w[2]},
                {OrDash(certificate), w[3]},
                {due.isValid() ? due.toString(Qt::ISODate) : kDash, w[4]},
                {OrDash(accuracy), w[5]},
                status});
  };
  // A record run on a built-in certificate names the standard's numbered certificate of the same
  // values that the document was issued with.
  QString standardCertificate = d.traceNumber.isEmpty() ? r.certificateNumber : d.traceNumber;
  if (standardCertificate.isEmpty() && r.certificateId == 0)
    standardCertificate = QStringLiteral("（内置证书）");
  blocks.push_back(equipmentRow(r.standardGrade.isEmpty() ? QStringLiteral("标准铂电阻温度计")
                                                          : r.standardGrade,
                                QString(), r.standardSerial, standardCertificate,
                                d.traceNumber.isEmpty() ? r.certificateDue : d.traceDue, items.standardUncertainty,
                                !r.standardExpired));
  for (const record::VerificationRecord::Equipment& e : r.equipment) {
    const QString kind = Worded(e.kind);
    blocks.push_back(equipmentRow(e.name.isEmpty() ? kind : e.name, e.model, e.serial,
                                  e.certificateNumber, e.due, items.equipmentAccuracy.value(e.serial),
                                  e.inForce));
  }
  blocks.push_back(Gap());

  // The results as the run showed them: Table 5 as the deviation from the nominal resistance,
  // Table 1 as the temperature deviation, each beside its limit to digits that compare as the
  // values do.
  const double p = 20;
  const double c[7] = {24, 24, 24, 14, 24, 24, 16};
  blocks.push_back(Heading(QStringLiteral("三、检定结果")));
  blocks.push_back(Row({{QStringLiteral("检定点"), p, Cell::Head},
                        {QStringLiteral("修正后电阻\nRt′ / Ω"), c[0], Cell::Head},
                        {QStringLiteral("电阻偏差\n/ Ω"), c[1], Cell::Head},
                        {QStringLiteral("表5 允差\n/ Ω"), c[2], Cell::Head},
                        {QStringLiteral("表5\n结论"), c[3], Cell::Head},
                        {QStringLiteral("温度偏差\n△t / ℃"), c[4], Cell::Head},
                        {QStringLiteral("表1 允差\n/ ℃"), c[5], Cell::Head},
                        {QStringLiteral("表1\n结论"), c[6], Cell::Head}},
                       kHead, true));
  const QString third = field(named::t).trimmed().isEmpty()
                            ? QStringLiteral("t ℃")
                            : QStringLiteral("%1 ℃").arg(field(named::t).trimmed());
  struct Point {
    QString name;
    int celsius;
    verification::Field resistance;
    std::optional<verification::Field> table5, verdict5;  // none at t: Table 5 does not apply
    verification::Field deviation, table1, verdict1;
  };
  const Point points[3] = {
      {QStringLiteral("0 ℃"), 0, named::corrected_resistance_0, named::table5_tolerance_0, named::table5_verdict_0,
       named::table1_deviation_0, named::table1_tolerance_0, named::table1_verdict_0},
      {QStringLiteral("100 ℃"), 100, named::corrected_resistance_100, named::table5_tolerance_100,
       named::table5_verdict_100, named::table1_deviation_100, named::table1_tolerance_100,
       named::table1_verdict_100},
      {third, -1, named::corrected_resistance_t, std::nullopt, std::nullopt, named::table1_deviation_t,
       named::table1_tolerance_t, named::table1_verdict_t}};
  for (const Point& point : points) {
    std::vector<Cell> cells{{point.name, p, Cell::Label}, {field(point.resistance), c[0]}};
    if (point.table5) {
      const QString deviation = Table5Deviation(field(point.resistance), r.sensor, point.celsius);
      const PrintedComparison shown = FitDigits(deviation, field(*point.table5));
      cells.push_back({deviation.isEmpty() ? kDash : shown.value, c[1]});
      cells.push_back({QStringLiteral("±%1").arg(deviation.isEmpty() ? field(*point.table5) : shown.limit), c[2]});
      cells.push_back({field(*point.verdict5), c[3], Cell::Verdict});
    } else {
      cells.push_back({kDash, c[1], Cell::Absent});
      cells.push_back({kDash, c[2], Cell::Absent});
      cells.push_back({kDash, c[3], Cell::Absent});
    }
    const PrintedComparison t1 = FitDigits(field(point.deviation), field(point.table1));
    cells.push_back({t1.value, c[4]});
    cells.push_back({QStringLiteral("±%1").arg(t1.limit), c[5]});
    cells.push_back({field(point.verdict1), c[6], Cell::Verdict});
    blocks.push_back(Row(std::move(cells)));
  }
  blocks.push_back(Row({{QStringLiteral("α"), p, Cell::Label},
                        {QStringLiteral("%1 ℃⁻¹").arg(PowerNotation(field(named::alpha), -3)), c[0] + c[1]},
                        {QStringLiteral("△α"), c[2], Cell::Label},
                        {QStringLiteral("%1 ℃⁻¹").arg(PowerNotation(field(named::delta_alpha), -6, 2)),
                         c[3] + c[4] + c[5]},
                        {field(named::alpha_verdict), c[6], Cell::Verdict}}));
  blocks.push_back(Row({{QStringLiteral("△α 允许范围"), p + c[0], Cell::Label},
                        {QStringLiteral("%1 ～ %2 ℃⁻¹")
                             .arg(PowerNotation(field(named::alpha_min), -6, 2),
                                  PowerNotation(field(named::alpha_max), -6, 2)),
                         kWidth - p - c[0]}}));
  // The expanded uncertainty when the certificate states it, and JJF 1094's word where the
  // measuring capability is insufficient (Capability.h).
  if (const QString stated = StatedUncertaintyText(d, r); !stated.isEmpty())
    blocks.push_back(Row({{QStringLiteral("U（k = 2）"), p, Cell::Label}, {stated, kWidth - p}}));
  if (const QString insufficient = InsufficientCapabilityText(r); !insufficient.isEmpty())
    blocks.push_back(Row({{QStringLiteral("JJF 1094"), p, Cell::Label},
                          {QStringLiteral("%1：%2").arg(QString::fromUtf8(uncertainty::kInsufficientCapability), insufficient),
                           kWidth - p, Cell::Alert}}));
  {
    QString appearance = OrDash(r.appearance);
    if (!r.appearanceRemark.isEmpty()) appearance += QStringLiteral("（%1）").arg(r.appearanceRemark);
    QString insulation = kDash;
    if (!r.insulation.isEmpty()) {
      insulation = QStringLiteral("%1 MΩ").arg(r.insulation);
      if (!r.insulationLimit.isEmpty()) insulation += QStringLiteral("（≥ %1 MΩ）").arg(r.insulationLimit);
    }
    blocks.push_back(Row({{QStringLiteral("外观"), p, Cell::Label},
                          {appearance, c[0] + c[1]},
                          {QStringLiteral("绝缘电阻"), c[2], Cell::Label},
                          {insulation, c[3] + c[4] + c[5]},
                          {OrDash(r.insulationVerdict), c[6], Cell::Verdict}}));
  }
  blocks.push_back(Gap());

  // What failed, on a notice.
  if (!IsCertificate(d)) {
    const double f[3] = {50, 66, 54};
    blocks.push_back(Heading(QStringLiteral("四、不合格项目")));
    blocks.push_back(Row({{QStringLiteral("项目"), f[0], Cell::Head},
                          {QStringLiteral("测得值"), f[1], Cell::Head},
                          {QStringLiteral("允差（要求）"), f[2], Cell::Head}},
                         kRow, true));
    const QList<FailedItem> failed = FailedItems(r);
    for (const FailedItem& item : failed)
      blocks.push_back(Row({{item.item, f[0], Cell::Label}, {item.measured, f[1]}, {item.limit, f[2]}}));
    if (failed.isEmpty())
      blocks.push_back(Row({{QStringLiteral("总结论"), f[0], Cell::Label},
                            {OrDash(r.overallVerdict), f[1], Cell::Verdict},
                            {kDash, f[2], Cell::Absent}}));
    blocks.push_back(Gap());
  }

  // The conclusion, and the end mark after the last item.
  blocks.push_back(Row({{QStringLiteral("检定结论"), l, Cell::Label},
                        {IsCertificate(d) ? (r.accuracyClass.isEmpty()
                                                 ? QString::fromUtf8(calc::kPass)
                                                 : QStringLiteral("合格（%1 级）").arg(r.accuracyClass))
                                          : QString::fromUtf8(calc::kFail),
                         kWidth - l, Cell::Verdict}},
                       kRow + 2, true));
  blocks.push_back(Paragraph(
      IsCertificate(d)
          ? QStringLiteral("说明：经检定，该温度计符合 JJG 229-2010 的要求。本证书的检定结果仅对所检"
                           "器具检定时的状态有效，有效期至 %1。")
                .arg(Day(d.validUntil))
          : QStringLiteral("说明：经检定，该温度计不符合 JJG 229-2010 的要求，不合格项目见上表。"),
      2));
  blocks.push_back({8, false, [](QPainter& painter, const Units& u, double y) {
                      painter.setPen(sheet::kMuted);
                      sheet::DrawFitted(painter, u, u.rect(kLeft, y + 1, kWidth, 6), Qt::AlignCenter,
                                        QStringLiteral("（以下空白）"), u.font(9));
                    }});
  return blocks;
}

// Where each part goes: the pages after the first, each a list of (part, y).
using PageParts = std::vector<std::pair<const Block*, double>>;

std::vector<PageParts> Paginate(const std::vector<Block>& blocks) {
  std::vector<PageParts> pages(1);
  double y = kContentTop;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // A part with those it keeps with must fit below y, else a new page starts (unless this one
    // holds nothing yet).
    double together = blocks[i].height;
    for (std::size_t k = i; k + 1 < blocks.size() && blocks[k].keepWithNext; ++k)
      together += blocks[k + 1].height;
    if (y + together > kContentBottom && !pages.back().empty()) {
      pages.emplace_back();
      y = kContentTop;
    }
    if (pages.back().empty() && !blocks[i].draw) continue;  // no gap at the top of a page
    pages.back().emplace_back(&blocks[i], y);
    y += blocks[i].height;
  }
  return pages;
}

class Pages {
 public:
  Pages(const db::Document& d, const record::VerificationRecord& r)
      : d_(d), r_(r), blocks_(DataBlocks(d, r)), parts_(Paginate(blocks_)) {}

  int count() const { return 1 + static_cast<int>(parts_.size()); }

  void draw(QPainter& p, const Units& u, int index) const {
    if (index == 0) {
      cover(p, u);
    } else {
      runningHead(p, u);
      for (const auto& [block, y] : parts_[static_cast<std::size_t>(index - 1)])
        if (block->draw) block->draw(p, u, y);
    }
    footer(p, u, index);
    stamp(p, u);
    copyMark(p, u);
  }

 private:
  void cover(QPainter& p, const Units& u) const;
  void runningHead(QPainter& p, const Units& u) const;
  void footer(QPainter& p, const Units& u, int index) const;
  void stamp(QPainter& p, const Units& u) const;
  void copyMark(QPainter& p, const Units& u) const;

  const db::Document& d_;
  const record::VerificationRecord& r_;
  std::vector<Block> blocks_;
  std::vector<PageParts> parts_;
};

void Pages::cover(QPainter& p, const Units& u) const {
  const LaboratoryItems items = KeptItems(d_);
  p.setPen(sheet::kInk);
  sheet::DrawFitted(p, u, u.rect(kLeft, 22, kWidth, 10), Qt::AlignCenter, items.name,
                    u.font(17, true, sheet::Face::Serif));
  QFont title = u.font(28, true, sheet::Face::Serif);
  title.setLetterSpacing(QFont::PercentageSpacing, IsCertificate(d_) ? 150 : 115);
  sheet::DrawFitted(p, u, u.rect(kLeft, 36, kWidth, 16), Qt::AlignCenter, KindTitle(d_.kind), title);
  sheet::DrawFitted(p, u, u.rect(kLeft, 55, kWidth, 7), Qt::AlignCenter,
                    QStringLiteral("%1：%2").arg(NumberCaption(d_), d_.number), u.font(11));
  if (d_.replaces != 0) {
    p.setPen(sheet::kMuted);
    sheet::DrawFitted(p, u, u.rect(kLeft, 62, kWidth, 5.5), Qt::AlignCenter,
                      QStringLiteral("本%1代替编号 %2").arg(IsCertificate(d_) ? QStringLiteral("证书")
                                                                        : QStringLiteral("通知书"),
                                                       d_.replacesNumber),
                      u.font(9));
    p.setPen(sheet::kInk);
  }

  // The client, the thermometer and the conclusion.
  const double l = 36;
  const double rowHeight = 9.5;
  QString model = r_.model;
  if (!r_.sensor.isEmpty())
    model = model.isEmpty() ? r_.sensor : QStringLiteral("%1　%2").arg(model, r_.sensor);
  QString conclusion;
  if (IsCertificate(d_)) {
    conclusion = r_.accuracyClass.isEmpty()
                     ? QString::fromUtf8(calc::kPass)
                     : QStringLiteral("合格（%1 级）").arg(r_.accuracyClass);
  } else {
    conclusion = QStringLiteral("不合格（见“不合格项目”）");
  }
  const std::pair<QString, QString> rows[] = {
      {QStringLiteral("送检单位"), OrDash(r_.client)},
      {QStringLiteral("单位地址"), OrDash(r_.clientAddress)},
      {QStringLiteral("计量器具名称"), QStringLiteral("工业铂电阻温度计")},
      {QStringLiteral("型号 / 规格"), OrDash(model)},
      {QStringLiteral("出厂编号"), OrDash(r_.serial)},
      {QStringLiteral("制造单位"), OrDash(r_.maker)},
      {QStringLiteral("准确度等级"), OrDash(r_.accuracyClass)},
      {QStringLiteral("检定依据"), kBasis},
      {QStringLiteral("检定结论"), conclusion},
  };
  double y = 70;
  for (const auto& [caption, value] : rows) {
    p.setPen(sheet::kInk);
    sheet::DrawFitted(p, u, u.rect(kLeft + 4, y, l - 4, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      caption, u.font(10.5));
    const bool verdict = caption == QStringLiteral("检定结论");
    if (verdict && !IsCertificate(d_)) p.setPen(sheet::kFail);
    sheet::DrawFitted(p, u, u.rect(kLeft + l, y, kWidth - l - 4, rowHeight),
                      Qt::AlignLeft | Qt::AlignVCenter, value, u.font(10.5, verdict));
    p.setPen(u.pen(sheet::kRule, 0.2));
    p.drawLine(QPointF(u.mm(kLeft + l), u.mm(y + rowHeight - 1.5)),
               QPointF(u.mm(kLeft + kWidth - 4), u.mm(y + rowHeight - 1.5)));
    y += rowHeight;
  }

  // The three names as issued, each with a blank line beside it for the handwritten signature.
  y += 6;
  const std::pair<QString, QString> names[] = {{QStringLiteral("批  准  人"), d_.approver},
                                               {QStringLiteral("核  验  员"), d_.checker},
                                               {QStringLiteral("检  定  员"), d_.verifier}};
  for (const auto& [caption, name] : names) {
    p.setPen(sheet::kInk);
    sheet::DrawFitted(p, u, u.rect(kLeft + 4, y, l - 4, 9), Qt::AlignLeft | Qt::AlignVCenter, caption,
                      u.font(10.5));
    sheet::DrawFitted(p, u, u.rect(kLeft + l, y, 44, 9), Qt::AlignLeft | Qt::AlignVCenter, name,
                      u.font(11));
    p.setPen(sheet::kMuted);
    sheet::DrawFitted(p, u, u.rect(kLeft + l + 48, y, 14, 9), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("签名"), u.font(9));
    p.setPen(u.pen(sheet::kRule, 0.2));
    p.drawLine(QPointF(u.mm(kLeft + l), u.mm(y + 7.5)), QPointF(u.mm(kLeft + l + 44), u.mm(y + 7.5)));
    p.setPen(u.pen(sheet::kInk, 0.3));
    p.drawLine(QPointF(u.mm(kLeft + l + 62), u.mm(y + 7.5)), QPointF(u.mm(kLeft + l + 112), u.mm(y + 7.5)));
    y += 9.5;
  }
  y += 3;
  std::vector<std::pair<QString, QString>> dates = {{QStringLiteral("检定日期"), Day(VerifiedOn(r_))}};
  if (IsCertificate(d_)) dates.emplace_back(QStringLiteral("有效期至"), Day(d_.validUntil));
  dates.emplace_back(QStringLiteral("签发日期"), Day(d_.issuedOn));
  for (const auto& [caption, day] : dates) {
    p.setPen(sheet::kInk);
    sheet::DrawFitted(p, u, u.rect(kLeft + 4, y, kWidth - 8, 7), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("%1：%2").arg(caption, day), u.font(10.5, caption == QStringLiteral("有效期至")));
    y += 7;
  }

  // The laboratory that issues it, with its contacts and authorisation, and the place of its seal.
  y += 4;
  p.setPen(u.pen(sheet::kRule, 0.2));
  p.drawLine(QPointF(u.mm(kLeft), u.mm(y)), QPointF(u.mm(kLeft + kWidth), u.mm(y)));
  y += 2;
  const std::pair<QString, QString> contacts[] = {
      {QStringLiteral("检定单位"), items.name},
      {QStringLiteral("地　　址"), items.address},
      {QStringLiteral("邮　　编"), items.postCode},
      {QStringLiteral("电　　话"), items.telephone},
      {QStringLiteral("电子邮箱"), items.email},
      {QStringLiteral("授权证书号"), items.authorisation},
  };
  const double sealTop = y;
  for (const auto& [caption, value] : contacts) {
    p.setPen(sheet::kInk);
    sheet::DrawFitted(p, u, u.rect(kLeft + 4, y, 24, 6), Qt::AlignLeft | Qt::AlignVCenter, caption, u.font(9));
    sheet::DrawFitted(p, u, u.rect(kLeft + 28, y, 92, 6), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("：%1").arg(OrDash(value)), u.font(9));
    y += 6;
  }
  // The seal goes on the circle, over the laboratory's name.
  const QPointF centre(u.mm(kLeft + kWidth - 26), u.mm(sealTop + 18));
  QPen dashed = u.pen(sheet::kRule, 0.3);
  dashed.setStyle(Qt::DashLine);
  p.setPen(dashed);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, u.mm(20), u.mm(20));
  p.setPen(sheet::kMuted);
  sheet::DrawFitted(p, u, u.rect(kLeft + kWidth - 46, sealTop + 15, 40, 6), Qt::AlignCenter,
                    QStringLiteral("（检定专用章）"), u.font(8.5));
}

void Pages::runningHead(QPainter& p, const Units& u) const {
  p.setPen(sheet::kMuted);
  const QFont font = u.font(8.5);
  sheet::DrawFitted(p, u, u.rect(kLeft, 12, kWidth / 2, 5), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("%1　%2").arg(d_.laboratory, KindTitle(d_.kind)), font);
  p.setPen(sheet::kInk);
  sheet::DrawFitted(p, u, u.rect(kLeft + kWidth / 2, 12, kWidth / 2, 5),
                    Qt::AlignRight | Qt::AlignVCenter,
                    QStringLiteral("%1：%2").arg(NumberCaption(d_), d_.number), u.font(9, true));
  p.setPen(u.pen(sheet::kInk, 0.4));
  p.drawLine(QPointF(u.mm(kLeft), u.mm(18.5)), QPointF(u.mm(kLeft + kWidth), u.mm(18.5)));
}

void Pages::footer(QPainter& p, const Units& u, int index) const {
  const double y = 283;
  p.setPen(u.pen(sheet::kRule, 0.2));
  p.drawLine(QPointF(u.mm(kLeft), u.mm(y)), QPointF(u.mm(kLeft + kWidth), u.mm(y)));
  p.setPen(sheet::kMuted);
  const QFont font = u.font(8.5);
  QString left = QStringLiteral("%1：%2").arg(NumberCaption(d_), d_.number);
  if (const QString anchor = ChainAnchorText(d_); !anchor.isEmpty()) left += QStringLiteral("　") + anchor;
  sheet::DrawFitted(p, u, u.rect(kLeft, y + 0.8, kWidth * 0.7, 4.5), Qt::AlignLeft | Qt::AlignVCenter,
                    left, font);
  p.setPen(sheet::kInk);
  sheet::DrawFitted(p, u, u.rect(kLeft + kWidth * 0.7, y + 0.8, kWidth * 0.3, 4.5),
                    Qt::AlignRight | Qt::AlignVCenter,
                    QStringLiteral("第 %1 页　共 %2 页").arg(index + 1).arg(count()), font);
}

// A superseded document keeps its pages, each marked with the number that replaced it: a line of
// text at the top of the page, and a stamp across it drawn as outlines (not text, so that a reader
// copying or searching the page meets the words once, in order).
void Pages::stamp(QPainter& p, const Units& u) const {
  if (!d_.superseded) return;
  p.setPen(sheet::kFail);
  sheet::DrawFitted(p, u, u.rect(kLeft, 5, kWidth, 5.5), Qt::AlignCenter,
                    QStringLiteral("已被替代：本%1已由编号 %2 代替，原因：%3")
                        .arg(IsCertificate(d_) ? QStringLiteral("证书") : QStringLiteral("通知书"),
                             d_.replacedByNumber, d_.supersedeReason),
                    u.font(9, true));
  p.save();
  p.translate(u.mm(sheet::kPageWidth / 2), u.mm(150));
  p.rotate(-24);
  const QColor red(0xc0, 0x10, 0x10, 90);
  p.setPen(u.pen(red, 1.4));
  p.drawRoundedRect(u.rect(-70, -26, 140, 52), u.mm(4), u.mm(4));
  const auto outline = [&](const QString& text, const QFont& font, double centreY) {
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    path.translate(-box.center().x(), u.mm(centreY) - box.center().y());
    p.fillPath(path, red);
  };
  QFont big = u.font(46, true, sheet::Face::Serif);
  big.setLetterSpacing(QFont::PercentageSpacing, 110);
  outline(QStringLiteral("已被替代"), big, -6);
  outline(QStringLiteral("由编号 %1 代替").arg(d_.replacedByNumber), u.font(13, true), 15);
  p.restore();
}

// Every print after the original says on each page that it is a copy, and which: "副本 2".
void Pages::copyMark(QPainter& p, const Units& u) const {
  if (d_.copyNumber <= 0) return;
  const QRectF box = u.rect(kLeft + kWidth - 30, 4.5, 30, 6.5);
  p.setPen(u.pen(sheet::kFail, 0.4));
  p.setBrush(Qt::NoBrush);
  p.drawRect(box);
  p.setPen(sheet::kFail);
  sheet::DrawFitted(p, u, box, Qt::AlignCenter, CopyMarkText(d_.copyNumber), u.font(10, true));
}

report::DrawPage DrawWith(const Pages& pages) {
  return [&pages](QPainter& painter, const QRectF& sheetRect, int index) {
    sheet::DrawOnSheet(painter, sheetRect, [&](const Units& units) { pages.draw(painter, units, index); });
  };
}

}  // namespace

int PageCount(const db::Document& document, const record::VerificationRecord& record) {
  return Pages(document, record).count();
}

void RenderPage(QPainter& painter, const QRectF& sheetRect, int index, const db::Document& document,
                const record::VerificationRecord& record) {
  const Pages pages(document, record);
  DrawWith(pages)(painter, sheetRect, index);
}

void WritePdf(const QString& path, const db::Document& document,
              const record::VerificationRecord& record) {
  const Pages pages(document, record);
  report::WritePdfPages(path,
                        {QStringLiteral("%1 %2").arg(KindTitle(document.kind), document.number),
                         QStringLiteral("Vestrel %1").arg(document.programVersion),
                         QStringLiteral("document %1").arg(document.number)},
                        pages.count(), DrawWith(pages));
}

void PrintOn(QPrinter& printer, const db::Document& document,
             const record::VerificationRecord& record) {
  const Pages pages(document, record);
  report::PrintPages(printer, pages.count(), DrawWith(pages));
}

bool PrintDocument(QWidget* parent, const db::Document& document,
                   const record::VerificationRecord& record) {
  const Pages pages(document, record);
  return report::PrintWithDialog(parent,
                                 QStringLiteral("%1 %2").arg(KindTitle(document.kind), document.number),
                                 pages.count(), DrawWith(pages));
}

namespace {

// The document with the laboratory's items it prints and the copy it is.
db::Document Printable(const db::Database& database, const db::Document& document,
                       const record::VerificationRecord& record, int copyNumber) {
  db::Document printable = document;
  if (printable.laboratoryItems.isEmpty()) printable.laboratoryItems = ItemsJson(ItemsOf(database, document, record));
  printable.copyNumber = copyNumber;
  return printable;
}

}  // namespace

db::DocumentPrint WriteKeptPdf(db::Database& database, const QString& path, const db::Document& document,
                               const record::VerificationRecord& record) {
  bool written = false;
  try {
    return db::KeepPrint(database, document.id, QString::fromLatin1(db::kPdfPrint), QSysInfo::machineHostName(),
                         [&](int copyNumber) {
                           WritePdf(path, Printable(database, document, record, copyNumber), record);
                           written = true;
                         });
  } catch (const db::DatabaseError&) {
    // Written but not kept: the file would be a print nobody can account for.
    if (written) QFile::remove(path);
    throw;
  }
}

db::DocumentPrint PrintKept(db::Database& database, QPrinter& printer, const db::Document& document,
                            const record::VerificationRecord& record) {
  return db::KeepPrint(database, document.id, QString::fromLatin1(db::kPaperPrint), QSysInfo::machineHostName(),
                       [&](int copyNumber) { PrintOn(printer, Printable(database, document, record, copyNumber), record); });
}

std::optional<db::DocumentPrint> PrintKeptWithDialog(QWidget* parent, db::Database& database,
                                                     const db::Document& document,
                                                     const record::VerificationRecord& record) {
  QPrinter printer(QPrinter::HighResolution);
  if (!report::AskForPrinter(parent, printer, QStringLiteral("%1 %2").arg(KindTitle(document.kind), document.number)))
    return std::nullopt;
  return PrintKept(database, printer, document, record);
}

QString CopyMarkText(int copyNumber) {
  return copyNumber > 0 ? QStringLiteral("副本 %1").arg(copyNumber) : QString();
}

QString ChainAnchorText(const db::Document& document) {
  if (document.chainNo <= 0 || document.chainHash.size() < 16) return {};
  // The hash in capitals: a font may join a lower-case "ff" into one ligature glyph, and the text
  // copied off the PDF would then not be the anchor. vestrel-cli reads either case.
  return QStringLiteral("防篡改链 ") + db::AnchorText({document.chainNo, document.chainHash.toUpper()}, 16);
}

QString PdfFileName(const db::Document& document) {
  QString name = document.number;
  for (QChar& c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
      c = QLatin1Char('_');
  if (name.startsWith(QLatin1Char('.')) || name.isEmpty()) name.prepend(QLatin1Char('_'));
  return name + QStringLiteral(".pdf");
}

}  // namespace certificates
