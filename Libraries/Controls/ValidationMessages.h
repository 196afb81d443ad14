#pragma once
// The validation messages the owner of a grid reports for a cell, by severity.

#include <QPixmap>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum TValidationMessageSeverity : uint8_t { vmsNone, vmsCritical, vmsWarning, vmsInformation };

struct TValidationMessage {
  std::string Info;
  TValidationMessageSeverity Severity = vmsNone;
};

// An owning list of messages.
class TValidationMessageList {
public:
  int Add(std::unique_ptr<TValidationMessage> aMessage);
  int Add(std::string anInfo, TValidationMessageSeverity aSeverity);
  void Remove(int anIndex);
  void Clear() { FItems.clear(); }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TValidationMessage& Items(int anIndex);
  void SetItems(int anIndex, std::unique_ptr<TValidationMessage> aMessage);
  // Critical before warning before information; vmsNone without messages of those.
  TValidationMessageSeverity GetMaxSeverity() const;
  // The non-empty texts sorted and without repetitions (both ignoring case; the first added of texts
  // differing in case is kept), joined by CR LF.
  std::string GetText() const;

private:
  std::vector<std::unique_ptr<TValidationMessage>> FItems;
};

// The image of a severity (made once, kept), or a null pixmap for vmsNone.
QPixmap GetSeverityImage(TValidationMessageSeverity aSeverity);
