// vestrel-cli standard and equipment: what an uncertainty budget takes from the laboratory's
// standards and equipment, entered and read from the command line for a laboratory's scripts,
// through the same database functions the window's dialogs use (db/Standards.h, db/Equipment.h).
// Values are given as operands KEY=VALUE, each key at most once; numbers with a full stop, days as
// YYYY-MM-DD.
//
//   standard list                       the standards in use with the certificate in force of each
//   standard show SERIAL                every certificate of a standard, oldest first
//   standard add-certificate SERIAL number=N due=DAY [calibrated=DAY] [a8= b8= rtp= w100=]
//            [uncertainty=U k=K] [note=TEXT]
//                                       a new certificate; its coefficients those in force unless
//                                       given; its expanded uncertainty (°C) with its coverage factor
//   equipment list | show SERIAL        the equipment in use (show: retired ones too)
//   equipment add kind=K name=N serial=S [model=] [certificate_number=] [due=DAY]
//            [accuracy_ppm=READING,RANGE ranges=R1,R2… | accuracy_ohm=A] [uniformity=U] [stability=S]
//   equipment set SERIAL KEY=VALUE…     changes an item (an empty value clears an optional one)
#pragma once

#include <QStringList>

#include "cli/SessionCommand.h"

namespace cli {

// Each returns 0; throws Failure with 64 (usage, a value refused, a change the database refuses:
// an unknown serial, a certificate value out of range) or 74 (the output could not be written).
int StandardCommand(const QStringList& arguments, const SharedOptions& shared);
int EquipmentCommand(const QStringList& arguments, const SharedOptions& shared);

}  // namespace cli
