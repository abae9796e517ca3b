#include "verification/Fields.h"

#include <algorithm>
#include <array>

namespace verification {
namespace {

// The fields' table holds each field once, the inputs before the results, and what the run writes
// is a number, a verdict or a text.
constexpr bool NamedOnce() {
  for (std::size_t i = 0; i < std::size(kNamedFields); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (kNamedFields[i].field == kNamedFields[j].field || kNamedFields[i].name == kNamedFields[j].name) return false;
  return true;
}
static_assert(NamedOnce(), "a field or a name stands twice in the fields' table");
constexpr bool ResultsAreWritten() {
  for (std::size_t i = kFirstNamedResult; i < std::size(kNamedFields); ++i)
    if (kNamedFields[i].kind == Kind::Reading || kNamedFields[i].kind == Kind::Choice) return false;
  return true;
}
static_assert(ResultsAreWritten(), "a result of the fields' table is a reading or a choice");

constexpr std::array<std::string_view, kFieldCount> kNames{{
#define VESTREL_FIELD_NAME(name) #name,
    VESTREL_FIELDS(VESTREL_FIELD_NAME)
#undef VESTREL_FIELD_NAME
}};

// The captions of the first page's labels, as the window's layout writes them.
constexpr std::string_view k0{"0℃"}, k100{"100℃"}, kT{"t℃"};

// The input and output fields: the caption of the row, then of the column.
struct Named {
  Field field;
  std::string_view row;
  std::string_view column;
};
constexpr Named kNamed[] = {
    // 输入信息: the standard's and the thermometer's resistance at each point.
    {Field::Edit1, k0, "Ri*标准"},
    {Field::Edit2, k0, "Ri被检"},
    {Field::Edit3, k100, "Ri*标准"},
    {Field::Edit4, k100, "Ri被检"},
    {Field::Edit5, kT, "Ri*标准"},
    {Field::Edit6, kT, "Ri被检"},
    // 输出信息: the valid range and the third point's temperature, then Table 5 and Table 1.
    {Field::Edit7, "有效温度范围：", {}},
    {Field::Edit35, "第三点t", {}},
    {Field::Edit10, k0, "△ti*"},
    {Field::Edit9, k100, "△ti*"},
    {Field::Edit8, kT, "△ti*"},
    {Field::Edit11, k0, "Rt'"},
    {Field::Edit12, k100, "Rt'"},
    {Field::Edit13, kT, "Rt'"},
    {Field::Edit14, k0, "表5Rt'允差"},
    {Field::Edit15, k100, "表5Rt'允差"},
    {Field::Edit17, k0, "表5Rt'结论"},
    {Field::Edit18, k100, "表5Rt'结论"},
    {Field::Edit20, k0, "△ti"},
    {Field::Edit21, k100, "△ti"},
    {Field::Edit22, kT, "△ti"},
    {Field::Edit23, k0, "表1△ti"},
    {Field::Edit24, k100, "表1△ti"},
    {Field::Edit25, kT, "表1△ti"},
    {Field::Edit26, k0, "表1△ti允差"},
    {Field::Edit27, k100, "表1△ti允差"},
    {Field::Edit28, kT, "表1△ti允差"},
    {Field::Edit29, k0, "表1△ti结论"},
    {Field::Edit30, k100, "表1△ti结论"},
    {Field::Edit31, kT, "表1△ti结论"},
    // α: each field under its own caption.
    {Field::Edit32, {}, "α"},
    {Field::Edit33, {}, "α允差max"},
    {Field::Edit34, {}, "α结论"},
    {Field::Edit19, {}, "△α"},
    {Field::Edit16, {}, "α允差min"},
};

// The reading grids: the title of each, and the two captions over each column (in the order of
// the columns of Grid).
struct GridTitle {
  const Grid* grid;
  std::string_view title;
};
constexpr GridTitle kGridTitles[] = {
    {&kFourWireGrid, "四线"}, {&kThreeWireGridA, "三线Ra"}, {&kThreeWireGridB, "三线Rb"}};
constexpr std::array<std::array<std::string_view, 2>, 4> kGridColumns{{
    {k0, "Ri*标准"}, {k100, "Ri*标准"}, {k0, "Ri被检"}, {k100, "Ri被检"}}};

}  // namespace

std::string_view FieldName(Field field) { return kNames[static_cast<std::size_t>(field)]; }

std::optional<Field> FieldByName(std::string_view name) {
  const auto it = std::find(kNames.begin(), kNames.end(), name);
  if (it == kNames.end()) return std::nullopt;
  return static_cast<Field>(it - kNames.begin());
}

FieldCaption CaptionOf(Field field) {
  for (const Named& named : kNamed) {
    if (named.field != field) continue;
    FieldCaption caption;
    if (named.row.empty()) caption.words = {named.column};
    else caption.words = {named.row, named.column};
    return caption;
  }
  for (const GridTitle& grid : kGridTitles)
    for (std::size_t column = 0; column < grid.grid->size(); ++column)
      for (std::size_t row = 0; row < (*grid.grid)[column].size(); ++row)
        if ((*grid.grid)[column][row] == field)
          return {{grid.title, kGridColumns[column][0], kGridColumns[column][1]}, static_cast<int>(row) + 1, true};
  if (field == kReadingCount) return {{"读数次数"}, 0, false};
  if (field == Field::Edit109) return {{"实测Rtp"}, 0, false};
  return {};
}

}  // namespace verification
