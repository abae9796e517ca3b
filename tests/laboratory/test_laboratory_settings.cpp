// The laboratory's settings read through the one reader from a settings file written as a
// laboratory writes it by hand.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <string>

#include "laboratory/Settings.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using laboratory::Setting;

class LaboratorySettings : public ::testing::Test {
 protected:
  // Writes the settings file's text and reads it back as the programs do. Each text gets a file of
  // its own: the settings files of a process are cached, and one rewritten within the same second
  // with as many bytes reads as it was.
  void write(const char* text) {
    reader_.reset();
    source_.reset();
    settings_.reset();
    const QString path = folder_.filePath(QStringLiteral("Vestrel-%1.conf").arg(++files_));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
    source_ = std::make_unique<laboratory::SettingsFileSource>(*settings_);
    reader_ = std::make_unique<laboratory::Reader>(*source_);
  }
  const laboratory::Reader& read() const { return *reader_; }

  QTemporaryDir folder_;
  int files_ = 0;
  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<laboratory::SettingsFileSource> source_;
  std::unique_ptr<laboratory::Reader> reader_;
};

TEST_F(LaboratorySettings, NothingGivenGivesTheDefaults) {
  write("[laboratory]\nname=\n[certificates]\nnumber_prefix=   \n");
  for (const laboratory::Key& key : laboratory::kKeys) {
    const auto setting = static_cast<Setting>(&key - laboratory::kKeys);
    EXPECT_FALSE(read().given(setting).has_value()) << key.name;
    EXPECT_EQ(read().text(setting), QString::fromUtf8(key.fallback)) << key.name;
  }
  EXPECT_EQ(read().text(Setting::LaboratoryName), QStringLiteral("温度计量实验室"));
  EXPECT_EQ(read().text(Setting::NumberPattern), QStringLiteral("{year}-{seq:05}"));
  EXPECT_EQ(read().number(Setting::InsulationLimit), 100);
  EXPECT_EQ(read().number(Setting::BathDeviationLimit), 0.5);
  EXPECT_EQ(read().whole(Setting::PeriodMonths), 12);
}

TEST_F(LaboratorySettings, GivenValuesAreReadWithoutTheSpacesAroundThem) {
  write("[laboratory]\n"
        "name=\"  市计量测试院, 温度室 \"\n"
        "[limits]\n"
        "insulation_mohm= 500 \n"
        "bath_deviation_c=0.25\n"
        "[certificates]\n"
        "number_prefix=JD\n"
        "number_pattern={year}/{seq:04}\n"
        "period_months=240\n"
        "checker=李娜\n");
  EXPECT_EQ(read().given(Setting::LaboratoryName), QStringLiteral("市计量测试院, 温度室"));
  EXPECT_EQ(read().text(Setting::InsulationLimit), QStringLiteral("500"));
  EXPECT_EQ(read().number(Setting::InsulationLimit), 500);
  EXPECT_EQ(read().number(Setting::BathDeviationLimit), 0.25);
  EXPECT_EQ(read().text(Setting::NumberPrefix), QStringLiteral("JD"));
  EXPECT_EQ(read().text(Setting::NumberPattern), QStringLiteral("{year}/{seq:04}"));
  EXPECT_EQ(read().whole(Setting::PeriodMonths), 240);
  EXPECT_EQ(read().text(Setting::Checker), QStringLiteral("李娜"));
  EXPECT_EQ(read().text(Setting::Verifier), QString());

  // A name with a comma outside quotes is a list to the settings file: read as it was written.
  write("[laboratory]\nname=市计量测试院, 温度室\n");
  EXPECT_EQ(read().text(Setting::LaboratoryName), QStringLiteral("市计量测试院, 温度室"));
}

TEST_F(LaboratorySettings, AValueOutsideItsBoundsIsRefusedNamingKeyValueAndBound) {
  struct Case {
    const char* file;
    Setting setting;
    const char* says;  // empty: read
  };
  const Case cases[] = {
      {"[limits]\ninsulation_mohm=-1\n", Setting::InsulationLimit,
       "the setting limits/insulation_mohm (\"-1\") is not a number of MΩ above 0"},
      {"[limits]\ninsulation_mohm=0\n", Setting::InsulationLimit,
       "the setting limits/insulation_mohm (\"0\") is not a number of MΩ above 0"},
      {"[limits]\ninsulation_mohm=1OO\n", Setting::InsulationLimit,
       "the setting limits/insulation_mohm (\"1OO\") is not a number of MΩ above 0"},
      {"[limits]\ninsulation_mohm=1E400\n", Setting::InsulationLimit,
       "the setting limits/insulation_mohm (\"1E400\") is not a number of MΩ above 0"},
      {"[limits]\ninsulation_mohm=0.001\n", Setting::InsulationLimit, ""},
      {"[limits]\nbath_deviation_c=\"0,3\"\n", Setting::BathDeviationLimit,
       "the setting limits/bath_deviation_c (\"0,3\") is not a number of °C above 0"},
      {"[certificates]\nperiod_months=0\n", Setting::PeriodMonths,
       "the setting certificates/period_months (\"0\") is not a whole number of months from 1 to 240"},
      {"[certificates]\nperiod_months=241\n", Setting::PeriodMonths,
       "the setting certificates/period_months (\"241\") is not a whole number of months from 1 to 240"},
      {"[certificates]\nperiod_months=1.5\n", Setting::PeriodMonths,
       "the setting certificates/period_months (\"1.5\") is not a whole number of months from 1 to 240"},
      {"[certificates]\nperiod_months=一年\n", Setting::PeriodMonths,
       "the setting certificates/period_months (\"一年\") is not a whole number of months from 1 to 240"},
      {"[certificates]\nperiod_months=1\n", Setting::PeriodMonths, ""},
      {"[certificates]\nuncertainty=2\n", Setting::CertificateUncertainty,
       "the setting certificates/uncertainty (\"2\") is not a whole number from 0 to 1"},
      {"[certificates]\nuncertainty=1\n", Setting::CertificateUncertainty, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write(c.file);
    if (*c.says == '\0') {
      EXPECT_NO_THROW(read().number(c.setting));
      continue;
    }
    try {
      read().number(c.setting);
      ADD_FAILURE() << "read";
    } catch (const laboratory::SettingError& e) {
      EXPECT_EQ(std::string(e.what()), c.says);
    }
    EXPECT_THROW(read().text(c.setting), laboratory::SettingError);
  }
}

}  // namespace
