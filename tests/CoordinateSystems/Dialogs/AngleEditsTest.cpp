/*
 * Tests an angle edit that holds one angle in three editors: a masked degrees-minutes-seconds
 * field, a decimal-degree field and a radian field. A list picks which of them is visible. Typing
 * in one editor updates the others and fires OnChange once. Text that is not a number disables the
 * list and makes reading raise EConvertError. The layout puts the list at the right edge with a
 * gap of Distance pixels, and a view type is only applied once the window exists.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <cmath>
#include <numbers>

#include "Libraries/CoordinateSystems/Dialogs/AngleEdits.h"
#include "Libraries/Controls/GraphicComponents.h"

namespace {

constexpr double Pi = std::numbers::pi;

std::string Shown(const QLineEdit* anEdit) { return anEdit->displayText().toStdString(); }

// An angle edit whose window exists, as in a form on the screen.
struct TShownAngleEdit : TAngleEdit {
  // Showing the edit creates its window, which SetViewType needs in order to take effect.
  TShownAngleEdit() { show(); }
};

TEST(AngleEditTest, NewEditReadsZeroInDegreesMinutesSeconds) {
  TShownAngleEdit edit;
  EXPECT_EQ(edit.ViewType(), avtDegree);
  EXPECT_EQ(edit.ViewTypeBox()->currentText().toStdString(), "Градусы");
  EXPECT_EQ(edit.AsRadian(), 0);
  EXPECT_EQ(Shown(edit.DegreeEditor()), "+000°00'00\"");
  // By default, radians are rounded to 14 decimals and the gap beside the list is 3 pixels.
  EXPECT_EQ(edit.Precision(), 14);
  EXPECT_EQ(edit.Distance(), 3);
}

TEST(AngleEditTest, ValueIsKeptInEveryNotation) {
  TShownAngleEdit edit;
  edit.SetAsRadian(Pi / 2);
  EXPECT_EQ(Shown(edit.DegreeEditor()), "+090°00'00\"");

  edit.SetViewType(avtDecimalDegree);
  EXPECT_FALSE(edit.DecimalDegreeEditor()->isHidden());
  EXPECT_TRUE(edit.DegreeEditor()->isHidden());
  EXPECT_EQ(edit.DecimalDegreeEditor()->Value(), 90);
  EXPECT_NEAR(edit.AsRadian(), Pi / 2, 1e-15);

  edit.SetViewType(avtRadian);
  // The radian editor rounds to Precision digits, so AsRadian returns π/2 rounded at 1e14, not
  // exactly π/2.
  EXPECT_EQ(edit.RadianEditor()->text().toStdString(), "1.57079632679490");
  EXPECT_EQ(edit.AsRadian(), std::round(Pi / 2 * 1e14) / 1e14);
  EXPECT_NEAR(edit.AsDegree(), 90, 1e-12);

  edit.SetAsDegree(-30);
  EXPECT_NEAR(edit.AsRadian(), -Pi / 6, 1e-14);
}

// Blank minutes or seconds count as zero: "+012°  '30\"" reads as 12 + 30/3600 degrees.
TEST(AngleEditTest, DegreesMinutesSecondsTextReadsBlanksAsZeros) {
  struct TCase {
    const char* Text;
    double Degrees;
  } cases[] = {
      {"+012°34'56\"", 12 + 34 / 60.0 + 56 / 3600.0},
      {"+012°  '30\"", 12 + 30 / 3600.0},
      {"-010°30'  \"", -10.5},
      {"+005°  '  \"", 5},
  };
  for (const TCase& c : cases) {
    TShownAngleEdit edit;
    edit.DegreeEditor()->setText(QString::fromUtf8(c.Text));
    EXPECT_TRUE(edit.IsValidValue()) << c.Text;
    EXPECT_NEAR(edit.AsDegree(), c.Degrees, 1e-12) << c.Text;
  }
}

TEST(AngleEditTest, TypingInOneEditorBringsTheOthersInLine) {
  TShownAngleEdit edit;
  int changes = 0;
  edit.SetOnChange([&](TObject*) { ++changes; });
  edit.SetViewType(avtDecimalDegree);
  edit.DecimalDegreeEditor()->setText("45.5");
  // One setText triggers exactly one change notification, even though the other two editors are
  // rewritten as well.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Shown(edit.DegreeEditor()), "+045°30'00\"");
  EXPECT_NEAR(edit.RadianEditor()->Value(), 45.5 * Pi / 180, 1e-14);

  edit.SetViewType(avtDegree);
  edit.DegreeEditor()->setText(QString::fromUtf8("+180°00'00\""));
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(edit.DecimalDegreeEditor()->Value(), 180);
  EXPECT_NEAR(edit.RadianEditor()->Value(), Pi, 1e-14);
}

TEST(AngleEditTest, TextThatIsNoNumberDisablesTheListAndRaises) {
  for (TAngleViewType view : {avtDecimalDegree, avtRadian}) {
    TShownAngleEdit edit;
    edit.SetViewType(view);
    TFloatEdit* editor = view == avtRadian ? edit.RadianEditor() : edit.DecimalDegreeEditor();
    // The trailing "x" makes the text not a number. Once "2" is typed, the list is enabled again
    // and the error marker is hidden.
    editor->setText("1.5x");
    EXPECT_FALSE(edit.IsValidValue());
    EXPECT_FALSE(edit.ViewTypeBox()->isEnabled());
    EXPECT_TRUE(editor->ErrorIndicatorVisible());
    try {
      edit.AsRadian();
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), "Введенное значение не является числом");
    }
    editor->setText("2");
    EXPECT_TRUE(edit.ViewTypeBox()->isEnabled());
    EXPECT_FALSE(editor->ErrorIndicatorVisible());
  }
}

TEST(AngleEditTest, LayoutFollowsTheListAndTheGap) {
  TAngleEdit edit;
  edit.show();
  edit.resize(300, edit.height());
  const int listWidth = edit.ViewTypeBox()->width();
  // The visible editor fills the width left of the list minus the gap: 300 - list width - 3.
  EXPECT_EQ(edit.DegreeEditor()->width(), 300 - listWidth - 3);
  EXPECT_EQ(edit.ViewTypeBox()->x(), 300 - listWidth);
  EXPECT_EQ(edit.height(), edit.ViewTypeBox()->height());

  edit.SetDistance(10);
  EXPECT_EQ(edit.DegreeEditor()->width(), 300 - listWidth - 10);
  // A negative gap fails an assertion and keeps the previous 10.
  EXPECT_THROW(edit.SetDistance(-1), EAssertionFailed);
  EXPECT_EQ(edit.Distance(), 10);

  edit.SetViewTypeBoxVisible(false);
  // With the list hidden, each editor takes the full 300 pixels.
  EXPECT_EQ(edit.DegreeEditor()->width(), 300);
  EXPECT_EQ(edit.RadianEditor()->width(), 300);
}

TEST(AngleEditTest, PropertiesReachEveryPart) {
  TShownAngleEdit edit;
  edit.SetEnabled(false);
  EXPECT_FALSE(edit.Enabled());
  EXPECT_FALSE(edit.DegreeEditor()->isEnabled());
  EXPECT_FALSE(edit.ViewTypeBox()->isEnabled());
  edit.SetEnabled(true);
  EXPECT_TRUE(edit.ViewTypeBox()->isEnabled());

  edit.SetReadOnly(true);
  EXPECT_TRUE(edit.DegreeEditor()->isReadOnly());
  EXPECT_TRUE(edit.RadianEditor()->isReadOnly());

  // %TEXTVALUE% in the template is replaced by the rejected text, so "x" gives "bad x".
  edit.SetErrorTemplate("bad %TEXTVALUE%");
  edit.SetViewType(avtRadian);
  edit.RadianEditor()->setText("x");
  EXPECT_EQ(edit.GetErrorText(), "bad x");

  edit.SetPrecision(3);
  EXPECT_EQ(edit.DecimalDegreeEditor()->Precision(), 3);
  EXPECT_EQ(edit.Precision(), 3);
}

TEST(AngleEditTest, AngleFormatRewritesTheMaskedText) {
  TShownAngleEdit edit;
  edit.SetAsDegree(350);
  EXPECT_EQ(Shown(edit.DegreeEditor()), "+350°00'00\"");
  edit.SetAngleFormat(afDegree180);
  edit.SetAsDegree(350);
  // In the ±180 format, 350° is shown and read back as -10°.
  EXPECT_EQ(Shown(edit.DegreeEditor()), "-010°00'00\"");
  EXPECT_NEAR(edit.AsDegree(), -10, 1e-12);
}

TEST(AngleEditTest, AngleFormatOverAValueThatIsNotValidRaisesAndKeepsTheFormat) {
  TShownAngleEdit edit;
  edit.SetViewType(avtDecimalDegree);
  edit.DecimalDegreeEditor()->setText("1.5x");
  // The format change has to read the current value, so it raises and keeps afDegree360.
  EXPECT_THROW(edit.SetAngleFormat(afDegree180), EConvertError);
  EXPECT_EQ(edit.AngleFormat(), afDegree360);
}

TEST(AngleEditTest, ViewTypeTakesEffectOnlyOnceTheWindowExists) {
  QWidget form, otherForm;
  auto* edit = new TAngleEdit(&form);
  edit->SetViewType(avtRadian);
  // Before the form is shown, the view type request is dropped and the edit stays in degrees.
  EXPECT_EQ(edit->ViewType(), avtDegree);
  form.show();
  EXPECT_EQ(edit->ViewType(), avtDegree);
  EXPECT_TRUE(edit->DegreeEditor()->isVisible());
  edit->SetViewType(avtRadian);
  EXPECT_EQ(edit->ViewType(), avtRadian);
  EXPECT_TRUE(edit->RadianEditor()->isVisible());
  // A window made anew starts in degrees, minutes and seconds again.
  edit->setParent(&otherForm);
  otherForm.show();
  edit->show();
  // After being moved to another form, the edit gets a new window and starts again in degrees,
  // minutes and seconds.
  EXPECT_EQ(edit->ViewType(), avtDegree);
}

} // namespace
