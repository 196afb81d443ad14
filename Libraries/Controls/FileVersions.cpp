/*
 * Holds the module's file version and shows it through a pattern in a label and, when asked, in
 * the caption of the owner's window. The version is read once at construction. When it can't be
 * read, Version falls back to a placeholder and the caption is left alone. The window caption
 * saved at construction is the base text, and Update saves it again.
 */
#include "Libraries/Controls/FileVersions.h"

#include <QLabel>
#include <QWidget>

#include "Libraries/QelLib/foundation/AClasses.h"
#include "Libraries/Controls/FormUtils.h"
#include "platform/rtl/TextCase.h"

namespace {

// A std::exception while reading version information counts as no version; other exceptions still
// propagate.
std::optional<std::string> ModuleFileVersion() {
  try {
    if (auto info = TFileVersionInfo::TryCreate()) return info->FileVersion();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// A non-widget owner, or none, gives no form, and every caption operation then does nothing.
QWidget* FormOf(QObject* anOwner) {
  auto* widget = qobject_cast<QWidget*>(anOwner);
  return widget ? widget->window() : nullptr;
}

} // namespace

TFileVersion::TFileVersion(QObject* anOwner) : TFileVersion(anOwner, ModuleFileVersion()) {}

TFileVersion::TFileVersion(QObject* anOwner, std::optional<std::string> aFileVersion)
    : QObject(anOwner), FFileVersion(std::move(aFileVersion)), FForm(FormOf(anOwner)) {
  // SetShowInFormCaption(false) restores this caption until Update saves a newer one.
  if (FForm) FSavedCaption = FForm->windowTitle();
}

std::string TFileVersion::Version() const {
  return ReplaceTextIgnoringCase(FVersionPattern, "{version}", FFileVersion.value_or("-.-.-.-"));
}

void TFileVersion::SetVersionPattern(std::string aPattern) {
  if (aPattern == FVersionPattern) return;
  FVersionPattern = aPattern.empty() ? std::string("{version}") : std::move(aPattern);
  Update();
}

void TFileVersion::SetVersionLabel(QLabel* aLabel) {
  FVersionLabel = aLabel;
  if (FVersionLabel) FVersionLabel->setText(QStr(Version()));
}

void TFileVersion::SetShowInFormCaption(bool aValue) {
  FShowInFormCaption = aValue;
  if (!FForm || !FFileVersion) return;
  if (aValue) {
    FForm->setWindowTitle(QStringLiteral("%1 (%2)").arg(FSavedCaption, QStr(Version())));
  } else {
    FForm->setWindowTitle(FSavedCaption);
  }
}

void TFileVersion::Update() {
  if (!FForm || !FFileVersion || !FShowInFormCaption) return;
  FSavedCaption = FForm->windowTitle();
  FForm->setWindowTitle(QStringLiteral("%1 (%2)").arg(FSavedCaption, QStr(Version())));
}

std::string TFileVersion::GetVersionInfo() { return TFileVersion(nullptr).Version(); }
