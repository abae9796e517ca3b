// The named fields of the verification sheet: every control of the main window that a handler reads
// or writes, by the name the window gives it. The engine works on these names only; the window binds
// each to its control, the command line to a text of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

// The fields a verification run writes (Edit7 … Edit34), and those of them that hold a verdict.
inline constexpr std::array<Field, 28> kResultFields{
    Field::Edit7,  Field::Edit8,  Field::Edit9,  Field::Edit10, Field::Edit11, Field::Edit12,
    Field::Edit13, Field::Edit14, Field::Edit15, Field::Edit16, Field::Edit17, Field::Edit18,
    Field::Edit19, Field::Edit20, Field::Edit21, Field::Edit22, Field::Edit23, Field::Edit24,
    Field::Edit25, Field::Edit26, Field::Edit27, Field::Edit28, Field::Edit29, Field::Edit30,
    Field::Edit31, Field::Edit32, Field::Edit33, Field::Edit34};
inline constexpr std::array<Field, 6> kVerdictFields{Field::Edit17, Field::Edit18, Field::Edit29,
                                                     Field::Edit30, Field::Edit31, Field::Edit34};

// Number of fields.
inline constexpr std::size_t kFieldCount = 117;

// The control's name ("Edit12", "ComboBox3", "Label27").
std::string_view FieldName(Field field);

// The field of that name, none for any other text.
std::optional<Field> FieldByName(std::string_view name);

}  // namespace verification
