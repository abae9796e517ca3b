// The JJF 1094 check before a verification certificate is issued: a record whose measuring
// capability is insufficient at a point (U (k = 2) above a third of the limit's half-width) and
// whose deviation there lies within U of the limit (|MPE| − U ≤ |deviation| ≤ |MPE| + U) may not be
// certified, whatever its verdicts say; the point is named. Read from the budget kept with the
// record, never computed again. A result notice is never refused for it.
#pragma once

#include <optional>
#include <string>

#include <QString>

#include "db/Documents.h"
#include "record/VerificationRecord.h"

namespace certificates {

// Why the record may not have a verification certificate by JJF 1094, naming every such point
// ("0 ℃ (表1)", "α"); none when it may, or when its budget was not evaluated or states no U there.
// A kept budget this program cannot read is a reason too.
std::optional<std::string> CapabilityRefusal(const record::VerificationRecord& record);

// What an issued document says of the record's uncertainty, as the kept budget stated it:
// U (k = 2) of each point and of α ("0 ℃：0.060 ℃；…；α：4.0E-6 ℃⁻¹", "—" where none is
// stated) for a certificate that states it, else empty; and the points whose measuring capability
// is insufficient ("0 ℃（表1、表5）、α"), empty when none is (or the budget was not evaluated).
QString StatedUncertaintyText(const db::Document& document, const record::VerificationRecord& record);
QString InsufficientCapabilityText(const record::VerificationRecord& record);

}  // namespace certificates
