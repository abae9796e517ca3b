// The records list written as a CSV file for a spreadsheet: every record the filter selects (not
// only the rows on screen), one row each, with a header row. RFC 4180 in UTF-8 with a byte-order
// mark and the formula guard on (a text starting with = + - @ that is not a number gets a ' in
// front, so that a spreadsheet never runs it).
//
// Columns: 记录号, 日期 (saved time in local time, yyyy-MM-dd HH:mm:ss), 被检编号, 制造厂, 型号,
// 传感器, 等级, 标准器, 标准器证书编号 (the standard's calibration certificate, not a verification
// certificate), 结论, 检定员, 环境温度（°C）, 相对湿度（%RH）, 作废 ("作废" or empty), 作废原因,
// 作废人, 备注; then what a complete original record adds: 送检单位, 送检单位地址, 检定日期, 检定地点,
// 检定类别, 元件类型, 接线方式 (their Chinese names), 外观, 外观说明, 绝缘电阻（MΩ）, 绝缘电阻限值（MΩ）,
// 绝缘电阻结论, 核验员, 标准器等级, 标准器证书有效期至, 标准器证书已过期 ("是" or empty), 配套设备
// (each item with its certificate, an expired one marked "（证书已过期）"), 保存时确认的提示; then the
// run as the window showed it: the readings (标准器读数 and 被检读数 at 0 ℃, 100 ℃ and t, t, the
// measured Rtp, the reading count) and every result with its verdict (有效温度范围, 槽温偏差,
// 修正后电阻, 偏差, 表5允差 and 结论, 表1偏差, 允差 and 结论, α, △α, α允差上限 and 下限, α结论); last the
// expanded uncertainty U (k = 2) the record's budget stated at 0 ℃, 100 ℃, t and for α, from the
// record's columns (empty where it stated none or the record was kept before budgets).
//
// The same list as an Excel workbook (.xlsx, one worksheet 检定记录, the same columns and header
// row, frozen): 记录号, the conditions (环境温度, 相对湿度), the readings, the numeric results and U are
// number cells when their texts are numbers, shown with the digits stored; every other cell is the
// text as stored, with no quote put in front (no cell of a workbook is ever a formula).
//
// The records are read a page at a time and written as they come, so that a long list needs the
// memory of a page only. Either file is written away from its final place and moved there at the
// end (QSaveFile), so a failure or a cancelled export never leaves a half-written file and an
// existing file stays as it was until the new one is complete. The caller asks before replacing a
// file (QFileDialog does).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

#include "db/RecordList.h"

namespace records {

// The file could not be written. The message names the file and the reason.
class ExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The export was stopped before its end (ExportProgress returned false); the file at the path was
// left as it was.
class ExportCancelled : public std::runtime_error {
 public:
  ExportCancelled() : std::runtime_error("the export was cancelled") {}
};

// Told after each page of records: how many were written so far and how many the filter selected
// when the export began (counted once, only when a progress is given; records kept meanwhile may
// make written larger). Returns false to stop the export.
using ExportProgress = std::function<bool(qint64 written, qint64 total)>;

// The header row.
QStringList RecordsCsvHeader();

// Writes the records of the filter in the list's order; returns how many records were written.
// Throws db::DatabaseError when reading fails, ExportError when writing fails and ExportCancelled
// when the progress asked to stop; in each case the file at path is untouched.
qint64 ExportRecordsCsv(db::Database& database, const db::RecordFilter& filter, const QString& path,
                        const db::RecordOrder& order = {}, const ExportProgress& progress = {});

// The same as an Excel workbook; the same errors.
qint64 ExportRecordsXlsx(db::Database& database, const db::RecordFilter& filter, const QString& path,
                         const db::RecordOrder& order = {}, const ExportProgress& progress = {});

// The file's name says which (platform::IsWorkbookName): an Excel workbook for a name ending in
// ".xlsx" (any case), CSV for any other.
qint64 ExportRecords(db::Database& database, const db::RecordFilter& filter, const QString& path,
                     const db::RecordOrder& order = {}, const ExportProgress& progress = {});

}  // namespace records
