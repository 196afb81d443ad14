/*
 * Tests reading and writing the database configuration document, which holds a coordinate
 * reference definition, a generalization record and an axis record. TryLoad takes raw bytes and a
 * reset flag and returns an rsOK or rsError status with a message. With reset, the three parts end
 * in their reset state even when the load fails; without it, the parts the document lacks keep
 * their values. Customise moves every part off its reset state and ExpectResetState checks that
 * state, so each test can tell what a load replaced. Documents written by ToBytes are fed back to
 * TryLoad to check the round trip.
 */
#include <gtest/gtest.h>

#include <string>

#include "Libraries/CoordinateSystems/GisDatabaseConfigurations.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/text/CodePages.h"

namespace {

std::vector<uint8_t> Fixture(const std::string& aName) {
  return TStreamEx::ReadAllBytesFromFile(std::string(QEL_TEST_DATA_DIR) + "/CoordinateSystems/" + aName);
}

// Copies text bytes unchanged, so TryLoad gets exactly the encoding the test built.
std::vector<uint8_t> Bytes(std::string_view aText) { return std::vector<uint8_t>(aText.begin(), aText.end()); }

// A configuration that differs from the reset state everywhere.
void Customise(TGisDatabaseConfiguration& aConfiguration) {
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("PROJ4", "+proj=longlat");
  def.FCaption = "Old";
  aConfiguration.UpdateCoordinateReference(def);
  aConfiguration.GeneralizationParameters()->SetMethod(gmNone);
  aConfiguration.AxisParameters()->SetXAngle(2);
}

// The reset state is an empty reference with no axis swap and no valid box, default generalization
// values with gmHideMinObjects, and the default axis angle with Y mirrored.
void ExpectResetState(const TGisDatabaseConfiguration& aConfiguration) {
  const TCoordinateReferenceDef def = aConfiguration.CoordinateReferenceDef();
  EXPECT_EQ(def.FCaption, "");
  EXPECT_EQ(def.FFormat, "");
  EXPECT_EQ(def.FParameters, "");
  EXPECT_FALSE(def.FSwitchXY);
  EXPECT_FALSE(def.FBoundingBoxValid);
  EXPECT_TRUE(aConfiguration.GeneralizationParameters()->DefaultValues());
  EXPECT_EQ(aConfiguration.GeneralizationParameters()->Method(), gmHideMinObjects);
  EXPECT_EQ(aConfiguration.AxisParameters()->XAngle(), TProjectMapAxisParameters::DefaultXAngle);
  EXPECT_TRUE(aConfiguration.AxisParameters()->YMirror());
}

TEST(GisDatabaseConfiguration, FullDocumentInItsDeclaredCodePage) {
  TGisDatabaseConfiguration configuration;
  const TFunctionResult result = configuration.TryLoad(Fixture("config-full-1251.xml"), true);
  EXPECT_EQ(result.FStatus, rsOK);
  EXPECT_EQ(result.FMessage, "");
  const TCoordinateReferenceDef def = configuration.CoordinateReferenceDef();
  EXPECT_EQ(def.FCaption, "МСК-50, зона 2");
  EXPECT_EQ(def.FFormat, "PROJ4");
  EXPECT_EQ(def.FParameters, "+proj=tmerc +lat_0=0 +lon_0=38.48333333333 +k=1 +x_0=2250000 +y_0=-5712900.566 "
                             "+ellps=krass +units=m +no_defs");
  EXPECT_TRUE(def.FSwitchXY);
  ASSERT_TRUE(def.FBoundingBoxValid);
  // The box prints in general form: 1000.5 and 4000.25 keep their fractions, while 2000 shows no
  // decimals.
  EXPECT_EQ(def.FBoundingBox.ToString(), "1000.5 2000 3000 4000.25");
  const TGeneralizationParameters* g = configuration.GeneralizationParameters();
  EXPECT_FALSE(g->DefaultValues());
  EXPECT_EQ(g->Method(), gmHideSingularObjects);
  EXPECT_EQ(g->ScaledLayersMethod(), gmNone);
  EXPECT_EQ(g->MinObjectSize(), 0.0003);
  EXPECT_EQ(g->MinFontPageSize(), 0.002);
  EXPECT_EQ(g->MaxFontPageSize(), 0.2);
  EXPECT_FALSE(g->GeneralizationSymbols());
  EXPECT_EQ(configuration.AxisParameters()->XAngle(), 0.5);
  EXPECT_FALSE(configuration.AxisParameters()->YMirror());
}

TEST(GisDatabaseConfiguration, Utf8DocumentKeepsItsText) {
  TGisDatabaseConfiguration configuration;
  EXPECT_EQ(configuration.TryLoad(Fixture("config-utf8-cyrillic.xml"), true).FStatus, rsOK);
  const TCoordinateReferenceDef def = configuration.CoordinateReferenceDef();
  // Greek letters lie outside code page 1251, so they survive only because a UTF-8 document is
  // read as UTF-8.
  EXPECT_EQ(def.FCaption, "Местная система «Север» — ΣΩ");
  EXPECT_EQ(def.FFormat, "MSK");
  EXPECT_EQ(def.FParameters, "Зона 1; Ω");
}

TEST(GisDatabaseConfiguration, BytesAreCodePage1251WhateverTheDeclarationSays) {
  const std::string body = "<Configuration><DatabaseCoordinateReference caption=\"МСК-50, зона 2\">"
                           "<Definition format=\"PROJ4\">+proj=longlat</Definition>"
                           "</DatabaseCoordinateReference></Configuration>";
  const std::string utf8Mark = "\xEF\xBB\xBF";
  struct TCase {
    std::string Declaration;
    std::string Body;
  };
  // The first five cases give code page 1251 bytes under no declaration or a declaration naming
  // no, UTF-8, koi8-r or windows-1251 encoding, and all read the same caption, so the declaration
  // does not pick the decoding. The last three give UTF-8 bytes with no mark, with a byte order
  // mark, or under a windows-1251 declaration, and read as UTF-8.
  for (const TCase& c : {
           TCase{"", Utf8ToAnsi(body)},
           TCase{"<?xml version=\"1.0\"?>", Utf8ToAnsi(body)},
           TCase{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", Utf8ToAnsi(body)},
           TCase{"<?xml version=\"1.0\" encoding=\"koi8-r\"?>", Utf8ToAnsi(body)},
           TCase{"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", Utf8ToAnsi(body)},
           // A document that really is UTF-8 reads as UTF-8.
           TCase{"", body},
           TCase{utf8Mark, body},
           TCase{"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", body},
       }) {
    TGisDatabaseConfiguration configuration;
    const TFunctionResult result = configuration.TryLoad(Bytes(c.Declaration + c.Body), true);
    EXPECT_EQ(result.FStatus, rsOK) << c.Declaration << c.Body << ": " << result.FMessage;
    EXPECT_EQ(configuration.CoordinateReferenceDef().FCaption, "МСК-50, зона 2") << c.Declaration << c.Body;
  }
}

TEST(GisDatabaseConfiguration, ReferenceReadingRules) {
  struct TCase {
    const char* File;
    const char* Caption;
    const char* Format;
    bool SwitchXY;
    const char* Box; // nil: no valid box
  };
  for (const TCase& c : {
           // No definition: the reference stays cleared, caption and box included.
           TCase{"config-no-definition.xml", "", "", false, nullptr},
           // The definition's caption and axis swap give way to the (absent) ones of the element.
           TCase{"config-caption-only-on-definition.xml", "", "PROJ4", false, nullptr},
           TCase{"config-box-attribute.xml", "Box", "PROJ4", false, "10 50 30 60.5"},
           // A box child that does not parse leaves no box, whatever the attribute said.
           TCase{"config-unparsable-box.xml", "Box", "PROJ4", false, nullptr},
           TCase{"config-another-root.xml", "Root", "PROJ4", false, nullptr},
       }) {
    TGisDatabaseConfiguration configuration;
    Customise(configuration);
    // The reference is replaced as a whole by what the document holds, never merged with the
    // customised "Old" caption, even without reset.
    const TFunctionResult result = configuration.TryLoad(Fixture(c.File), false);
    EXPECT_EQ(result.FStatus, rsOK) << c.File << ": " << result.FMessage;
    const TCoordinateReferenceDef def = configuration.CoordinateReferenceDef();
    EXPECT_EQ(def.FCaption, c.Caption) << c.File;
    EXPECT_EQ(def.FFormat, c.Format) << c.File;
    EXPECT_EQ(def.FSwitchXY, c.SwitchXY) << c.File;
    EXPECT_EQ(def.FBoundingBoxValid, c.Box != nullptr) << c.File;
    if (c.Box) {
      EXPECT_EQ(def.FBoundingBox.ToString(), c.Box) << c.File;
    }
  }

  TGisDatabaseConfiguration configuration;
  Customise(configuration);
  configuration.TryLoad(Fixture("config-no-definition.xml"), false);
  // Without reset, what the document does not hold is kept.
  EXPECT_EQ(configuration.GeneralizationParameters()->Method(), gmNone);
  EXPECT_EQ(configuration.AxisParameters()->XAngle(), 1);
  // With reset, the axis angle returns to its default, yet the generalization method still reads
  // as gmNone after this file.
  configuration.TryLoad(Fixture("config-another-root.xml"), true);
  EXPECT_EQ(configuration.GeneralizationParameters()->Method(), gmNone);
  EXPECT_EQ(configuration.AxisParameters()->XAngle(), TProjectMapAxisParameters::DefaultXAngle);
}

TEST(GisDatabaseConfiguration, EmptyInputsReadAsNothing) {
  for (const char* file : {"config-empty.xml", "config-declaration-only.xml"}) {
    TGisDatabaseConfiguration configuration;
    Customise(configuration);
    // Without reset, an empty file or one holding only a declaration loads with rsOK and changes
    // nothing.
    TFunctionResult result = configuration.TryLoad(Fixture(file), false);
    EXPECT_EQ(result.FStatus, rsOK) << file;
    EXPECT_EQ(configuration.CoordinateReferenceDef().FCaption, "Old") << file;
    // With reset, both files give the reset state, but only the declaration-only file reports
    // "Configuration is empty".
    result = configuration.TryLoad(Fixture(file), true);
    EXPECT_EQ(result.FStatus, rsOK) << file;
    EXPECT_EQ(result.FMessage, std::string_view(file) == "config-empty.xml" ? "" : "Configuration is empty");
    ExpectResetState(configuration);
  }
}

TEST(GisDatabaseConfiguration, UnreadableDocumentsGiveAnErrorResult) {
  for (const char* file : {"config-not-xml.xml", "config-bad-attribute.xml"}) {
    TGisDatabaseConfiguration configuration;
    Customise(configuration);
    // Input that is not XML, or holds an attribute that cannot be read, fails with rsError and a
    // message.
    const TFunctionResult result = configuration.TryLoad(Fixture(file), true);
    EXPECT_EQ(result.FStatus, rsError) << file;
    EXPECT_FALSE(result.FMessage.empty()) << file;
    // At least the reset state: nothing after the failing element was read.
    ExpectResetState(configuration);
  }

  // Entity declarations are refused; an external DTD is not fetched.
  const std::string entity = "<?xml version=\"1.0\"?><!DOCTYPE Configuration [<!ENTITY x SYSTEM \"" +
                             std::string(QEL_TEST_DATA_DIR) +
                             "/CoordinateSystems/config-full-1251.xml\">]><Configuration>"
                             "<DatabaseCoordinateReference caption=\"c\"><Definition format=\"F\">&x;</Definition>"
                             "</DatabaseCoordinateReference></Configuration>";
  TGisDatabaseConfiguration configuration;
  // The entity would pull the full fixture into the parameters; instead the load fails and the
  // parameters stay empty.
  EXPECT_EQ(configuration.TryLoad(Bytes(entity), true).FStatus, rsError);
  EXPECT_EQ(configuration.CoordinateReferenceDef().FParameters, "");
  const std::string dtd = "<?xml version=\"1.0\"?><!DOCTYPE Configuration SYSTEM \"http://192.0.2.1/c.dtd\">"
                          "<Configuration><DatabaseCoordinateReference caption=\"c\"><Definition format=\"F\">p"
                          "</Definition></DatabaseCoordinateReference></Configuration>";
  // The document reads without its external DTD, so the inline parameters "p" are kept.
  EXPECT_EQ(configuration.TryLoad(Bytes(dtd), true).FStatus, rsOK);
  EXPECT_EQ(configuration.CoordinateReferenceDef().FParameters, "p");
}

TEST(GisDatabaseConfiguration, WrittenDocumentReadsBack) {
  TGisDatabaseConfiguration configuration;
  // The parameters hold a line break and the characters <, &, > and a quote, and must all survive
  // writing and reading.
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("PROJ4", "+proj=tmerc\n+k=1 <&>\"");
  def.FCaption = "Система «Юг» Ω";
  def.FSwitchXY = true;
  // The box has a negative value and an exponent; the read-back box is compared with IsEqual
  // rather than as text.
  ASSERT_TRUE(def.TryParseBbox("-10.25 20 1e6 3.5"));
  configuration.UpdateCoordinateReference(def);
  TGeneralizationParameters* g = configuration.GeneralizationParameters();
  g->SetMethod(gmHideSingularObjects);
  g->SetScaledLayersMethod(gmDefault);
  g->SetMinFontPageSize(0.1 + 0.2);
  g->SetGeneralizationSymbols(false);
  configuration.AxisParameters()->SetXAngle(0.25);
  configuration.AxisParameters()->SetYMirror(false);

  const std::vector<uint8_t> bytes = configuration.ToBytes();
  const std::string text(bytes.begin(), bytes.end());
  // The written text declares windows-1251 and holds the caption as code page 1251 bytes.
  EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"windows-1251\"?>")) << text;
  EXPECT_NE(text.find(Utf8ToAnsi("Система «Юг»")), std::string::npos) << text;
  // The two positions differ only if at least one element is found, since two misses would both be
  // npos.
  EXPECT_NE(text.find("<DatabaseCoordinateReference"), text.find("<GeneralizationParameters"));

  TGisDatabaseConfiguration back;
  const TFunctionResult result = back.TryLoad(bytes, true);
  ASSERT_EQ(result.FStatus, rsOK) << result.FMessage;
  const TCoordinateReferenceDef read = back.CoordinateReferenceDef();
  EXPECT_EQ(read.FCaption, def.FCaption);
  EXPECT_EQ(read.FFormat, def.FFormat);
  EXPECT_EQ(read.FParameters, def.FParameters);
  EXPECT_TRUE(read.FSwitchXY);
  ASSERT_TRUE(read.FBoundingBoxValid);
  EXPECT_TRUE(read.FBoundingBox.IsEqual(def.FBoundingBox));
  const TGeneralizationParameters* h = back.GeneralizationParameters();
  EXPECT_FALSE(h->DefaultValues());
  EXPECT_EQ(h->Method(), gmHideSingularObjects);
  EXPECT_EQ(h->ScaledLayersMethod(), gmDefault);
  // Reading 0.1 + 0.2 back exactly shows that the configuration writes sizes with all their
  // digits.
  EXPECT_EQ(h->MinFontPageSize(), 0.1 + 0.2);
  EXPECT_FALSE(h->GeneralizationSymbols());
  EXPECT_EQ(back.AxisParameters()->XAngle(), 0.25);
  EXPECT_FALSE(back.AxisParameters()->YMirror());

  // A reset configuration writes the cleared reference and default records, and reads back so.
  TGisDatabaseConfiguration fresh;
  TGisDatabaseConfiguration again;
  Customise(again);
  // Loading without reset still reaches the reset state, so a reset configuration writes every
  // part instead of leaving parts out.
  ASSERT_EQ(again.TryLoad(fresh.ToBytes(), false).FStatus, rsOK);
  ExpectResetState(again);

  TGisDatabaseConfiguration copy;
  // Assign copies the values but gives the copy its own coordinate reference object.
  copy.Assign(back);
  EXPECT_EQ(copy.CoordinateReferenceDef().FCaption, def.FCaption);
  EXPECT_EQ(copy.GeneralizationParameters()->MinFontPageSize(), 0.1 + 0.2);
  EXPECT_EQ(copy.AxisParameters()->XAngle(), 0.25);
  EXPECT_NE(copy.CoordinateReference(), back.CoordinateReference());
  // A null reference trips an assertion, while another configuration's reference replaces the
  // copy's values, here with an empty caption.
  EXPECT_THROW(copy.UpdateCoordinateReference(static_cast<const TCoordinateReference*>(nullptr)), EAssertionFailed);
  copy.UpdateCoordinateReference(fresh.CoordinateReference());
  EXPECT_EQ(copy.CoordinateReferenceDef().FCaption, "");
}

} // namespace
