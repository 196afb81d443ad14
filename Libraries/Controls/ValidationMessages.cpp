/*
 * Keeps an owning list of validation messages, reports the strongest severity and a merged text of
 * them, and hands out a standard 16×16 icon for each severity. Indices are zero-based and checked
 * by asserts. Removing a message shifts the later ones down by one.
 */
#include "Libraries/Controls/ValidationMessages.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCase.h"

int TValidationMessageList::Add(std::unique_ptr<TValidationMessage> aMessage) {
  QEL_ASSERT(aMessage != nullptr, "validation message is nil");
  FItems.push_back(std::move(aMessage));
  // The new message is last, so its index is the count less one: the first Add returns 0.
  return GetCount() - 1;
}

int TValidationMessageList::Add(std::string anInfo, TValidationMessageSeverity aSeverity) {
  return Add(std::make_unique<TValidationMessage>(TValidationMessage{std::move(anInfo), aSeverity}));
}

void TValidationMessageList::Remove(int anIndex) {
  QEL_ASSERT(anIndex >= 0 && anIndex < GetCount(), "validation message index out of range");
  FItems.erase(FItems.begin() + anIndex);
}

TValidationMessage& TValidationMessageList::Items(int anIndex) {
  QEL_ASSERT(anIndex >= 0 && anIndex < GetCount(), "validation message index out of range");
  return *FItems[static_cast<size_t>(anIndex)];
}

void TValidationMessageList::SetItems(int anIndex, std::unique_ptr<TValidationMessage> aMessage) {
  QEL_ASSERT(anIndex >= 0 && anIndex < GetCount() && aMessage, "validation message index out of range");
  // The message held there before is destroyed when its unique pointer is replaced.
  FItems[static_cast<size_t>(anIndex)] = std::move(aMessage);
}

TValidationMessageSeverity TValidationMessageList::GetMaxSeverity() const {
  TValidationMessageSeverity result = vmsNone;
  for (const auto& message : FItems) {
    // Critical is the strongest severity, so the scan stops at the first one.
    if (message->Severity == vmsCritical) return vmsCritical;
    // Warning outranks information whatever the order: information then warning gives vmsWarning,
    // and so does warning then information.
    if (message->Severity == vmsWarning) result = vmsWarning;
    else if (message->Severity == vmsInformation && result == vmsNone) result = vmsInformation;
  }
  return result;
}

std::string TValidationMessageList::GetText() const {
  std::vector<std::string> texts;
  for (const auto& message : FItems) {
    if (message->Info.empty()) continue;
    // The test against the texts kept so far ignores case, so for "Ok" then "OK" only "Ok" stays.
    const bool seen = std::any_of(texts.begin(), texts.end(), [&](const std::string& aText) { return SameText(aText, message->Info); });
    if (!seen) texts.push_back(message->Info);
  }
  std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  std::string result;
  for (const std::string& text : texts) {
    if (!result.empty()) result += "\r\n";
    result += text;
  }
  return result;
}

QPixmap GetSeverityImage(TValidationMessageSeverity aSeverity) {
  static QPixmap images[3];
  if (aSeverity == vmsNone || aSeverity > vmsInformation) return {};
  // vmsCritical to vmsInformation are 1 to 3, so subtracting 1 gives slot 0 to 2 of both the
  // cached image and its icon kind.
  QPixmap& image = images[aSeverity - 1];
  if (image.isNull()) {
    static const QStyle::StandardPixmap kinds[] = {QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxWarning,
                                                   QStyle::SP_MessageBoxInformation};
    // Each image is made on the first request for its severity and kept in the static array for
    // later calls.
    image = QApplication::style()->standardIcon(kinds[aSeverity - 1]).pixmap(16, 16);
  }
  return image;
}
