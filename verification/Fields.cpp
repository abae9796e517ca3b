#include "verification/Fields.h"

#include <algorithm>
#include <array>

namespace verification {
namespace {

constexpr std::array<std::string_view, kFieldCount> kNames{{
#define VESTREL_FIELD_NAME(name) #name,
    VESTREL_FIELDS(VESTREL_FIELD_NAME)
#undef VESTREL_FIELD_NAME
}};

}  // namespace

std::string_view FieldName(Field field) { return kNames[static_cast<std::size_t>(field)]; }

std::optional<Field> FieldByName(std::string_view name) {
  const auto it = std::find(kNames.begin(), kNames.end(), name);
  if (it == kNames.end()) return std::nullopt;
  return static_cast<Field>(it - kNames.begin());
}

}  // namespace verification
