#pragma once
// The module's file version shown in a form caption or a label.

#include <QObject>
#include <QPointer>
#include <optional>
#include <string>

class QLabel;
class QWidget;

class TFileVersion : public QObject {
public:
  // anOwner's window is the form whose caption it may extend. The version is the module's own.
  explicit TFileVersion(QObject* anOwner = nullptr);
  // With a given file version text, or none when the module has no version information.
  TFileVersion(QObject* anOwner, std::optional<std::string> aFileVersion);

  // VersionPattern with every "{version}" (ignoring case) replaced by the file version, or "-.-.-.-".
  std::string Version() const;
  const std::string& VersionPattern() const { return FVersionPattern; }
  // A text other than the pattern is stored ("{version}" for an empty one) and runs Update; the label keeps
  // its text until it is set again.
  void SetVersionPattern(std::string aPattern);
  QLabel* VersionLabel() const { return FVersionLabel; }
  void SetVersionLabel(QLabel* aLabel);
  bool ShowInFormCaption() const { return FShowInFormCaption; }
  // True: the caption becomes "<saved caption> (<version>)"; False restores the saved caption.
  void SetShowInFormCaption(bool aValue);
  // Takes the form's current caption as the saved one and shows it with the version, so that each
  // call appends the version once more.
  void Update();

  static std::string GetVersionInfo();

private:
  QWidget* Form() const { return FForm; }

  std::optional<std::string> FFileVersion;
  std::string FVersionPattern = "{version}";
  QPointer<QLabel> FVersionLabel;
  bool FShowInFormCaption = false;
  QPointer<QWidget> FForm;
  QString FSavedCaption;
};
