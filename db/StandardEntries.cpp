#include "db/StandardEntries.h"

namespace db {

std::vector<verification::StandardEntry> StandardEntries(const Database& database,
                                                         const std::string& sep) {
  std::vector<verification::StandardEntry> list;
  for (const StandardThermometer& standard : ReadStandards(database)) {
    const Certificate* certificate = standard.inForce();
    if (!certificate) continue;
    verification::StandardEntry entry = verification::MakeStandardEntry(
        standard.serial.toStdString(),
        calc::StandardCertificate{certificate->a8, certificate->b8, certificate->rtp,
                                  certificate->w100},
        sep);
    entry.certificateId = certificate->id;
    entry.certificateNumber = certificate->number.toStdString();
    entry.grade = standard.grade.toStdString();
    entry.expandedUncertainty = certificate->expandedUncertainty;
    entry.coverageFactor = certificate->coverageFactor;
    if (certificate->calibrated.isValid())
      entry.calibratedDate = certificate->calibrated.toString(Qt::ISODate).toStdString();
    if (certificate->due.isValid())
      entry.dueDate = certificate->due.toString(Qt::ISODate).toStdString();
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace db
