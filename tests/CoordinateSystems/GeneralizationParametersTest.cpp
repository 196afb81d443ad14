/*
 * Tests the generalization record and the map-axis record: their reset values, method name
 * conversion, visibility thresholds, and the preference and XML forms they are saved to and loaded
 * from. Records are built with MakeRef and changed through setters, or by a helper that moves
 * every field off its reset value. They are then saved, read back into a second record and
 * compared field by field. The preference form writes sizes as short decimals, while the XML form
 * keeps every digit; the two forms also differ on absent keys, blank methods and comma decimals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Libraries/CoordinateSystems/GeneralizationParameters.h"
#include "Libraries/CoordinateSystems/ProjectAxisParameters.h"
#include "tests/CoordinateSystems/MemoryPrefs.h"
#include "tests/support/ScopedLocale.h"

namespace {

// Compares every stored setting, and the DefaultValues flag, so a read-back that drops any one of
// them fails here.
void ExpectSameValues(const TGeneralizationParameters& a, const TGeneralizationParameters& b) {
  EXPECT_EQ(a.DefaultValues(), b.DefaultValues());
  EXPECT_EQ(a.Method(), b.Method());
  EXPECT_EQ(a.ScaledLayersMethod(), b.ScaledLayersMethod());
  EXPECT_EQ(a.MinObjectSize(), b.MinObjectSize());
  EXPECT_EQ(a.MinFontPageSize(), b.MinFontPageSize());
  EXPECT_EQ(a.MaxFontPageSize(), b.MaxFontPageSize());
  EXPECT_EQ(a.MaxFontPageSizeEnabled(), b.MaxFontPageSizeEnabled());
  EXPECT_EQ(a.GeneralizationSymbols(), b.GeneralizationSymbols());
}

TRef<TGeneralizationParameters> Customised() {
  TRef<TGeneralizationParameters> p = MakeRef<TGeneralizationParameters>();
  p->SetMethod(gmHideSingularObjects);
  p->SetScaledLayersMethod(gmDefault);
  p->SetMinObjectSize(0.0003);
  p->SetMinFontPageSize(0.002);
  p->SetMaxFontPageSize(0.1 + 0.2);
  p->SetGeneralizationSymbols(false);
  return p;
}

TEST(GeneralizationParameters, ResetValuesAndMethodNames) {
  TRef<TGeneralizationParameters> p = MakeRef<TGeneralizationParameters>();
  EXPECT_TRUE(p->DefaultValues());
  EXPECT_EQ(p->Method(), gmHideMinObjects);
  EXPECT_EQ(p->ScaledLayersMethod(), gmHideSingularObjects);
  EXPECT_EQ(p->MinObjectSize(), 0.0002);
  EXPECT_EQ(p->MinFontPageSize(), 0.001);
  EXPECT_EQ(p->MaxFontPageSize(), 0.15);
  EXPECT_TRUE(p->MaxFontPageSizeEnabled());
  EXPECT_TRUE(p->GeneralizationSymbols());
  EXPECT_TRUE(p->Enabled());
  EXPECT_TRUE(p->DisableGeneralizationWithZoomScaleRestrictions());

  // Parsing ignores case, and an unknown or partial name such as "Hide" returns the fallback. An
  // empty name gives gmDefault whatever the fallback is, and gmDefault prints back as an empty
  // string.
  EXPECT_EQ(StringToGeneralizationMethod("hideminobjects", gmNone), gmHideMinObjects);
  EXPECT_EQ(StringToGeneralizationMethod("NONE", gmDefault), gmNone);
  EXPECT_EQ(StringToGeneralizationMethod("", gmNone), gmDefault);
  EXPECT_EQ(StringToGeneralizationMethod("Hide", gmHideSingularObjects), gmHideSingularObjects);
  EXPECT_EQ(GeneralizationMethodToString(gmHideSingularObjects), "HideSingularObjects");
  EXPECT_EQ(GeneralizationMethodToString(gmDefault), "");
}

TEST(GeneralizationParameters, SettersAndVisibilityRules) {
  TRef<TGeneralizationParameters> p = MakeRef<TGeneralizationParameters>();
  // The setter raises a minimum below its floor, here 0.00001 to 0.00007, and the record stops
  // counting as default values; an object exactly at the floor stays visible.
  p->SetMinObjectSize(0.00001);
  EXPECT_FALSE(p->DefaultValues());
  EXPECT_EQ(p->MinObjectSize(), 0.00007);
  EXPECT_TRUE(p->ObjectCanBeVisible(0.00007));
  EXPECT_FALSE(p->ObjectCanBeVisible(0.00006));

  // With the default 0.15 upper limit on, a 1.0 font is hidden. A maximum of 0 switches that limit
  // off, leaving only the 0.001 lower limit, and a NaN size is expected to pass.
  EXPECT_FALSE(p->FontCanBeVisible(1.0));
  p->SetMaxFontPageSize(0);
  EXPECT_FALSE(p->MaxFontPageSizeEnabled());
  EXPECT_TRUE(p->FontCanBeVisible(1.0));
  EXPECT_FALSE(p->FontCanBeVisible(0.0009));
  EXPECT_TRUE(p->FontCanBeVisible(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(p->CanGeneralizationSymbols());

  // Under gmHideSingularObjects the font threshold lies between 0.0004 and 0.0005, below the 0.001
  // used before, and generalization symbols are no longer offered.
  p->SetMethod(gmHideSingularObjects);
  EXPECT_FALSE(p->FontCanBeVisible(0.0004));
  EXPECT_TRUE(p->FontCanBeVisible(0.0005));
  EXPECT_FALSE(p->CanGeneralizationSymbols());

  p->SetMethod(gmNone);
  EXPECT_FALSE(p->Enabled());
  EXPECT_TRUE(p->ObjectCanBeVisible(0));
  EXPECT_TRUE(p->FontCanBeVisible(0));

  // With the scaled-layers method moved from its default gmHideSingularObjects to
  // gmHideMinObjects, the zoom-scale restriction rule no longer applies.
  p->SetScaledLayersMethod(gmHideMinObjects);
  EXPECT_FALSE(p->DisableGeneralizationWithZoomScaleRestrictions());

  // ToString prints sizes with eight decimals and the current locale's separator, so the same
  // record shows 0.00007000 in English and 0,00007000 in Russian.
  TScopedLocale english("en_US.UTF-8");
  EXPECT_EQ(p->ToString(),
            "GeneralizationMethod: None, ScaledLayersMethod: HideMinObjects, GeneralizationSymbols: True, "
            "MinObjectPageSize: 0.00007000, SingularObjectPageSize: 0.00007000, MinFontPageSize: 0.00100000, "
            "MaxFontPageSize: 0.00000000, MaxFontPageSizeEnabled: False");
  {
    TScopedLocale russian("ru_RU.UTF-8");
    EXPECT_EQ(p->ToString(),
              "GeneralizationMethod: None, ScaledLayersMethod: HideMinObjects, GeneralizationSymbols: True, "
              "MinObjectPageSize: 0,00007000, SingularObjectPageSize: 0,00007000, MinFontPageSize: 0,00100000, "
              "MaxFontPageSize: 0,00000000, MaxFontPageSizeEnabled: False");
  }
}

TEST(GeneralizationParameters, PreferenceForm) {
  TRef<TMemoryPrefs> prefs = MakeRef<TMemoryPrefs>();
  // No method key: defaults, nothing more read.
  prefs->FValues["Generalization.MinObjectSize"] = "0.5";
  TRef<TGeneralizationParameters> p = TGeneralizationParameters::CreateFrom(prefs.Get());
  EXPECT_TRUE(p->DefaultValues());
  EXPECT_EQ(p->MinObjectSize(), 0.0002);
  // Saving a default record writes only an empty Method key and leaves the stale MinObjectSize
  // entry alone, hence two keys.
  p->SaveTo(prefs.Get());
  EXPECT_EQ(prefs->FValues.size(), 2u);
  EXPECT_EQ(prefs->FValues["Generalization.Method"], "");
  EXPECT_EQ(prefs->FValues["Generalization.MinObjectSize"], "0.5");

  TRef<TGeneralizationParameters> custom = Customised();
  // Sizes are stored as short decimals, so 0.1 + 0.2 becomes "0.3" and reads back as 0.3;
  // gmDefault is stored as an empty name and the symbols flag as "0".
  custom->SaveTo(prefs.Get());
  EXPECT_EQ(prefs->FValues["Generalization.Method"], "HideSingularObjects");
  EXPECT_EQ(prefs->FValues["Generalization.ScaledLayersMethod"], "");
  EXPECT_EQ(prefs->FValues["Generalization.GeneralizationSymbols"], "0");
  EXPECT_EQ(prefs->FValues["Generalization.MinObjectSize"], "0.0003");
  EXPECT_EQ(prefs->FValues["Generalization.MaxFontSize"], "0.3");
  p->LoadFrom(prefs.Get());
  EXPECT_FALSE(p->DefaultValues());
  EXPECT_EQ(p->Method(), gmHideSingularObjects);
  EXPECT_EQ(p->ScaledLayersMethod(), gmDefault);
  EXPECT_EQ(p->MinObjectSize(), 0.0003);
  EXPECT_EQ(p->MinFontPageSize(), 0.002);
  EXPECT_EQ(p->MaxFontPageSize(), 0.3);
  EXPECT_FALSE(p->GeneralizationSymbols());

  // Read as stored: lower-case names, an unknown method, a minimum below the floor, absent keys.
  prefs->FValues = {{"Generalization.Method", " hideminobjects "}, {"Generalization.MinObjectSize", "0,00001"},
                    {"Generalization.MaxFontSize", "0"}};
  // The method's blanks and case are ignored. An absent ScaledLayersMethod reads as gmDefault and
  // absent symbols as true. The comma decimal parses, and the value is kept below the floor that
  // the setter enforces.
  p->LoadFrom(prefs.Get());
  EXPECT_EQ(p->Method(), gmHideMinObjects);
  EXPECT_EQ(p->ScaledLayersMethod(), gmDefault);
  EXPECT_EQ(p->MinObjectSize(), 0.00001);
  EXPECT_FALSE(p->MaxFontPageSizeEnabled());
  EXPECT_TRUE(p->GeneralizationSymbols());
  prefs->FValues["Generalization.Method"] = "Something";
  p->LoadFrom(prefs.Get());
  EXPECT_EQ(p->Method(), gmHideMinObjects);

  // A size that does not parse aborts the load with EConvertError.
  prefs->FValues["Generalization.MinFontSize"] = "small";
  EXPECT_THROW(p->LoadFrom(prefs.Get()), EConvertError);
}

TEST(GeneralizationParameters, XmlForm) {
  TRef<TGeneralizationParameters> custom = Customised();
  TXmlElement node = custom->ToXML("GeneralizationParameters");
  EXPECT_EQ(node.NodeName(), "GeneralizationParameters");
  EXPECT_EQ(node.GetAttr("method"), "HideSingularObjects");
  EXPECT_EQ(node.GetAttr("generalizationSymbols"), "0");
  TRef<TGeneralizationParameters> back = MakeRef<TGeneralizationParameters>();
  back->LoadFromXML(node, true);
  ExpectSameValues(*back, *custom);

  TRef<TGeneralizationParameters> defaults = MakeRef<TGeneralizationParameters>();
  // A default record writes one attribute, an empty method that is present rather than absent.
  TXmlElement empty = defaults->ToXML("G");
  ASSERT_EQ(empty.Attributes().size(), 1u);
  EXPECT_EQ(empty.GetAttr("method", "absent"), "");

  // An empty method resets the record whatever else the element holds.
  TXmlElement blank = TXmlElement::CreateElement("G");
  blank.SetAttr("method", "  ");
  blank.SetAttr("minObjectSize", "0.5");
  back->LoadFromXML(blank, false);
  ExpectSameValues(*back, *defaults);
  back->LoadFromXML(TXmlElement(), false);
  ExpectSameValues(*back, *defaults);

  // Without reset, absent attributes keep the current values.
  back->Assign(*custom);
  TXmlElement partial = TXmlElement::CreateElement("G");
  partial.SetAttr("method", "None");
  back->LoadFromXML(partial, false);
  EXPECT_EQ(back->Method(), gmNone);
  EXPECT_EQ(back->MinFontPageSize(), 0.002);
  EXPECT_FALSE(back->GeneralizationSymbols());
  // With reset, attributes missing from the element take reset values, so the minimum font size
  // returns to 0.001.
  back->LoadFromXML(partial, true);
  EXPECT_EQ(back->MinFontPageSize(), 0.001);

  // Unlike the preference form, the XML form rejects a comma decimal.
  partial.SetAttr("minFontSize", "1,5");
  EXPECT_THROW(back->LoadFromXML(partial, true), Exception);
}

// Sizes are written in the general float form: an exponent only where that form needs one.
TEST(GeneralizationParameters, XmlNumbersInTheGeneralForm) {
  TRef<TGeneralizationParameters> p = MakeRef<TGeneralizationParameters>();
  p->SetMethod(gmHideMinObjects);
  // The last case writes 0.1 + 0.2 with all seventeen significant digits and 1e16 with an
  // upper-case exponent.
  struct TCase {
    double MinFont, MaxFont;
    const char* MinText;
    const char* MaxText;
  } cases[] = {
      {0.001, 0.15, "0.001", "0.15"},
      {0.00001, 100000, "1E-5", "100000"},
      {0.1 + 0.2, 1e16, "0.30000000000000004", "1E16"},
  };
  for (const TCase& c : cases) {
    p->SetMinFontPageSize(c.MinFont);
    p->SetMaxFontPageSize(c.MaxFont);
    const TXmlElement node = p->ToXML("G");
    EXPECT_EQ(node.GetAttr("minObjectSize"), "0.0002");
    EXPECT_EQ(node.GetAttr("minFontSize"), c.MinText);
    EXPECT_EQ(node.GetAttr("maxFontSize"), c.MaxText);
    TRef<TGeneralizationParameters> back = MakeRef<TGeneralizationParameters>();
    back->LoadFromXML(node, true);
    ExpectSameValues(*back, *p);
  }
}

TEST(ProjectMapAxisParameters, XmlForm) {
  TRef<TProjectMapAxisParameters> p = MakeRef<TProjectMapAxisParameters>();
  EXPECT_EQ(p->XAngle(), 1.5707963267948966);
  EXPECT_TRUE(p->YMirror());
  p->SetXAngle(0.1 + 0.2);
  p->SetYMirror(false);
  TXmlElement node = p->ToXML("AxisParameters");
  EXPECT_EQ(node.GetAttr("YMirror"), "0");
  TRef<TProjectMapAxisParameters> back = MakeRef<TProjectMapAxisParameters>();
  back->LoadFromXML(node, false);
  EXPECT_EQ(back->XAngle(), 0.1 + 0.2);
  EXPECT_FALSE(back->YMirror());

  // Absent attributes take the constants, not the current values; a nil node resets.
  back->LoadFromXML(TXmlElement::CreateElement("A"), false);
  EXPECT_EQ(back->XAngle(), 1.5707963267948966);
  EXPECT_TRUE(back->YMirror());
  back->Assign(*p);
  back->LoadFromXML(TXmlElement(), false);
  EXPECT_EQ(back->XAngle(), 1.5707963267948966);
}

} // namespace
