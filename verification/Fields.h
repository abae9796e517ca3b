// The named fields of the verification sheet: every control of the main window that a handler reads
// or writes, by the name the window gives it. The engine works on these names only; the window binds
// each to its control, the command line to a text of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <iterator>
#include <string_view>

namespace verification {

// X(name) for every field, in the order of the enumeration below.
#define VESTREL_FIELDS(X) \
  X(Edit1) X(Edit2) X(Edit3) X(Edit4) X(Edit5) X(Edit6) X(Edit7) X(Edit8) \
  X(Edit9) X(Edit10) X(Edit11) X(Edit12) X(Edit13) X(Edit14) X(Edit15) X(Edit16) \
  X(Edit17) X(Edit18) X(Edit19) X(Edit20) X(Edit21) X(Edit22) X(Edit23) X(Edit24) \
  X(Edit25) X(Edit26) X(Edit27) X(Edit28) X(Edit29) X(Edit30) X(Edit31) X(Edit32) \
  X(Edit33) X(Edit34) X(Edit35) X(Edit36) X(Edit37) X(Edit38) X(Edit39) X(Edit40) \
  X(Edit41) X(Edit42) X(Edit43) X(Edit44) X(Edit45) X(Edit46) X(Edit47) X(Edit48) \
  X(Edit49) X(Edit50) X(Edit51) X(Edit52) X(Edit53) X(Edit54) X(Edit55) X(Edit56) \
  X(Edit57) X(Edit58) X(Edit59) X(Edit60) X(Edit61) X(Edit62) X(Edit63) X(Edit64) \
  X(Edit65) X(Edit66) X(Edit67) X(Edit68) X(Edit69) X(Edit70) X(Edit71) X(Edit72) \
  X(Edit73) X(Edit74) X(Edit75) X(Edit76) X(Edit77) X(Edit78) X(Edit79) X(Edit80) \
  X(Edit81) X(Edit82) X(Edit83) X(Edit84) X(Edit85) X(Edit86) X(Edit87) X(Edit88) \
  X(Edit89) X(Edit90) X(Edit91) X(Edit92) X(Edit93) X(Edit94) X(Edit95) X(Edit96) \
  X(Edit97) X(Edit98) X(Edit99) X(Edit100) X(Edit101) X(Edit102) X(Edit103) X(Edit104) \
  X(Edit105) X(Edit106) X(Edit107) X(Edit108) X(Edit109) X(ComboBox1) X(ComboBox2) X(ComboBox3) \
  X(CheckBox1) X(Label27) X(Label28) X(Label29) X(Label30) \

enum class Field : std::uint8_t {
#define VESTREL_FIELD_ENUM(name) name,
  VESTREL_FIELDS(VESTREL_FIELD_ENUM)
#undef VESTREL_FIELD_ENUM
};

// What a named field holds: a resistance reading, a choice of the operator, a number, a verdict
// word ("合格"/"不合格") or a text.
enum class Kind : std::uint8_t { Reading, Choice, Number, Verdict, Text };
// The point of the run a field belongs to: 0 °C, 100 °C, the third point t, or none.
enum class Point : std::uint8_t { At0, At100, AtT, None };

// The fields of a run by what they hold, in the laboratory's words: X(name, field, kind, point).
// First the inputs: the readings, the third point and the choices a run starts from; then every
// result and verdict the run writes, in the order the batch program's result columns give them.
// Code outside the window names a field by these (named::bath_deviation_0); the batch program's
// columns and JSON keys are these words. Adding a result is one line of VESTREL_NAMED_RESULTS.
#define VESTREL_NAMED_INPUTS(X) \
  X(rs0, Edit1, Reading, At0) X(ri0, Edit2, Reading, At0) X(rs100, Edit3, Reading, At100) \
  X(ri100, Edit4, Reading, At100) X(rst, Edit5, Reading, AtT) X(rit, Edit6, Reading, AtT) \
  X(t, Edit35, Number, AtT) X(rtp, Edit109, Reading, None) X(use_measured_rtp, CheckBox1, Choice, None) \
  X(reading_count, Edit108, Number, None) X(sensor, ComboBox1, Choice, None) \
  X(accuracy_class, ComboBox2, Choice, None) X(standard, ComboBox3, Choice, None)
#define VESTREL_NAMED_RESULTS(X) \
  X(valid_range, Edit7, Text, None) \
  X(bath_deviation_0, Edit10, Number, At0) X(bath_deviation_100, Edit9, Number, At100) \
  X(bath_deviation_t, Edit8, Number, AtT) \
  X(corrected_resistance_0, Edit11, Number, At0) X(corrected_resistance_100, Edit12, Number, At100) \
  X(corrected_resistance_t, Edit13, Number, AtT) \
  X(point_deviation_0, Edit20, Number, At0) X(point_deviation_100, Edit21, Number, At100) \
  X(point_deviation_t, Edit22, Number, AtT) \
  X(table5_tolerance_0, Edit14, Number, At0) X(table5_tolerance_100, Edit15, Number, At100) \
  X(table5_verdict_0, Edit17, Verdict, At0) X(table5_verdict_100, Edit18, Verdict, At100) \
  X(table1_deviation_0, Edit23, Number, At0) X(table1_deviation_100, Edit24, Number, At100) \
  X(table1_deviation_t, Edit25, Number, AtT) \
  X(table1_tolerance_0, Edit26, Number, At0) X(table1_tolerance_100, Edit27, Number, At100) \
  X(table1_tolerance_t, Edit28, Number, AtT) \
  X(table1_verdict_0, Edit29, Verdict, At0) X(table1_verdict_100, Edit30, Verdict, At100) \
  X(table1_verdict_t, Edit31, Verdict, AtT) \
  X(alpha, Edit32, Number, None) X(delta_alpha, Edit19, Number, None) X(alpha_max, Edit33, Number, None) \
  X(alpha_min, Edit16, Number, None) X(alpha_verdict, Edit34, Verdict, None)
#define VESTREL_NAMED_FIELDS(X) VESTREL_NAMED_INPUTS(X) VESTREL_NAMED_RESULTS(X)

namespace named {
#define VESTREL_NAMED_FIELD(name, field, kind, point) inline constexpr Field name = Field::field;
VESTREL_NAMED_FIELDS(VESTREL_NAMED_FIELD)
#undef VESTREL_NAMED_FIELD
}  // namespace named

struct NamedField {
  std::string_view name;
  Field field;
  Kind kind;
  Point point;
};
inline constexpr NamedField kNamedFields[] = {
#define VESTREL_NAMED_FIELD(name, field, kind, point) {#name, Field::field, Kind::kind, Point::point},
    VESTREL_NAMED_FIELDS(VESTREL_NAMED_FIELD)
#undef VESTREL_NAMED_FIELD
};
#define VESTREL_COUNT_ONE(...) +1
// Number of fields.
inline constexpr std::size_t kFieldCount = 0 VESTREL_FIELDS(VESTREL_COUNT_ONE);
// Where the results begin in kNamedFields (the valid range first), and how many there are.
inline constexpr std::size_t kFirstNamedResult = 0 VESTREL_NAMED_INPUTS(VESTREL_COUNT_ONE);
inline constexpr std::size_t kNamedResultCount = 0 VESTREL_NAMED_RESULTS(VESTREL_COUNT_ONE);
#undef VESTREL_COUNT_ONE

// The field's place in kNamedFields, or kNoNamedField for a field that has no name. A place rather
// than a pointer: a pointer into the table compared with null is no constant expression where the
// compiler checks pointers for null (the sanitizers' build).
inline constexpr std::size_t kNoNamedField = std::size(kNamedFields);
constexpr std::size_t NamedIndexOf(Field field) {
  for (std::size_t i = 0; i < std::size(kNamedFields); ++i)
    if (kNamedFields[i].field == field) return i;
  return kNoNamedField;
}

// The field's name in the laboratory's words ("bath_deviation_0"); empty for a field of the reading
// grids or the standard's captions, which have none.
constexpr std::string_view DomainName(Field field) {
  const std::size_t i = NamedIndexOf(field);
  return i != kNoNamedField ? kNamedFields[i].name : std::string_view();
}

// Whether a kind holds a number: a reading or a number (a spreadsheet's number cell).
constexpr bool HoldsNumber(Kind kind) { return kind == Kind::Reading || kind == Kind::Number; }
// Whether a field is named and holds a number; whether it is named and holds a verdict.
constexpr bool HoldsNumber(Field field) {
  const std::size_t i = NamedIndexOf(field);
  return i != kNoNamedField && HoldsNumber(kNamedFields[i].kind);
}
constexpr bool HoldsVerdict(Field field) {
  const std::size_t i = NamedIndexOf(field);
  return i != kNoNamedField && kNamedFields[i].kind == Kind::Verdict;
}

namespace fields_detail {
constexpr bool IsResult(Field field) {
  for (std::size_t i = kFirstNamedResult; i < std::size(kNamedFields); ++i)
    if (kNamedFields[i].field == field) return true;
  return false;
}
template <typename Keep>
constexpr std::size_t CountFields(Keep keep) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < kFieldCount; ++i) n += keep(static_cast<Field>(i)) ? 1 : 0;
  return n;
}
// The fields that keep(field) holds for, in the order of the enumeration.
template <std::size_t N, typename Keep>
constexpr std::array<Field, N> FieldsWhere(Keep keep) {
  std::array<Field, N> fields{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < kFieldCount; ++i)
    if (keep(static_cast<Field>(i))) fields[n++] = static_cast<Field>(i);
  return fields;
}
}  // namespace fields_detail

// The fields a verification run writes (Edit7 … Edit34), and those of them that hold a verdict,
// each in the order of the enumeration.
inline constexpr auto kResultFields = fields_detail::FieldsWhere<kNamedResultCount>(fields_detail::IsResult);
inline constexpr auto kVerdictFields =
    fields_detail::FieldsWhere<fields_detail::CountFields(HoldsVerdict)>(HoldsVerdict);

// A reading grid: four columns, each of six rows (row 1 first). The columns are the standard at
// 0 °C, the standard at 100 °C, the thermometer under test at 0 °C and at 100 °C; the fill buttons
// average them into Edit1, Edit3, Edit2 and Edit4.
using Grid = std::array<std::array<Field, 6>, 4>;
inline constexpr Grid kFourWireGrid{
    {{Field::Edit36, Field::Edit38, Field::Edit40, Field::Edit39, Field::Edit42, Field::Edit41},
     {Field::Edit37, Field::Edit43, Field::Edit44, Field::Edit45, Field::Edit46, Field::Edit47},
     {Field::Edit48, Field::Edit49, Field::Edit50, Field::Edit51, Field::Edit52, Field::Edit53},
     {Field::Edit59, Field::Edit58, Field::Edit57, Field::Edit56, Field::Edit55, Field::Edit54}}};
// Three-wire readings taken twice: Ra and Rb.
inline constexpr Grid kThreeWireGridA{
    {{Field::Edit60, Field::Edit62, Field::Edit64, Field::Edit63, Field::Edit66, Field::Edit65},
     {Field::Edit61, Field::Edit67, Field::Edit68, Field::Edit69, Field::Edit70, Field::Edit71},
     {Field::Edit72, Field::Edit73, Field::Edit74, Field::Edit75, Field::Edit76, Field::Edit77},
     {Field::Edit83, Field::Edit82, Field::Edit81, Field::Edit80, Field::Edit79, Field::Edit78}}};
inline constexpr Grid kThreeWireGridB{
    {{Field::Edit84, Field::Edit86, Field::Edit88, Field::Edit87, Field::Edit90, Field::Edit89},
     {Field::Edit85, Field::Edit91, Field::Edit92, Field::Edit93, Field::Edit94, Field::Edit95},
     {Field::Edit96, Field::Edit97, Field::Edit98, Field::Edit99, Field::Edit100, Field::Edit101},
     {Field::Edit107, Field::Edit106, Field::Edit105, Field::Edit104, Field::Edit103, Field::Edit102}}};
// The input field each grid column feeds, and the reading count of the fill.
inline constexpr std::array<Field, 4> kGridTargets{Field::Edit1, Field::Edit3, Field::Edit2,
                                                   Field::Edit4};
inline constexpr Field kReadingCount = Field::Edit108;

// Whether a field is a cell of any reading grid.
constexpr bool IsGridCell(Field field) {
  for (const Grid* grid : {&kFourWireGrid, &kThreeWireGridA, &kThreeWireGridB})
    for (const auto& column : *grid)
      for (Field cell : column)
        if (cell == field) return true;
  return false;
}

// The control's name ("Edit12", "ComboBox3", "Label27").
std::string_view FieldName(Field field);

// The field of that name, none for any other text.
std::optional<Field> FieldByName(std::string_view name);

// How the operator finds an edit field on the first page of the window, in the window's own words:
// the texts of the labels around it, in the order they are read. A field of the input and output
// groups is named by the caption of its row (the label level with it on its left) and of its column
// (the label above it), as "t℃" "△ti*"; a field with only one of them by that one. A cell of a
// reading grid is named by its grid's title and the two captions over its column, with its row.
// The reading count and the measured Rtp have no label of their own and are named by words of
// their own (labelled false). The window shows each word in its language.
struct FieldCaption {
  std::array<std::string_view, 3> words{};  // in reading order; the unused ones empty
  int reading = 0;                           // the row of a reading grid's cell, 1 … 6; else 0
  bool labelled = true;                      // the words are texts of the window's labels
};

// The caption of an edit field (Edit1 … Edit109); no words for any other field.
FieldCaption CaptionOf(Field field);

}  // namespace verification
