#pragma once
// The About dialog: the product with its version, the rights notice and links to mail the support and to
// visit the site.

#include <QLabel>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>

#include "Libraries/QelLib/foundation/AClasses.h"
#include "Libraries/Controls/FormUtils.h"

class QPushButton;

// A one-line label that reacts to a click.
class TLinkLabel : public QLabel {
public:
  explicit TLinkLabel(QWidget* aParent = nullptr);
  std::function<void()> OnClick;

protected:
  void mouseReleaseEvent(QMouseEvent* anEvent) override;
};

class TAboutForm : public TExForm {
public:
  // With the module's own version.
  explicit TAboutForm(QWidget* aParent = nullptr);
  // With the fixed version information given, or none (an empty version).
  TAboutForm(const std::optional<TFixedFileInfo>& aVersion, QWidget* aParent = nullptr);

  // "v" and the four parts of the file version, dotted; empty without version information.
  static std::string VersionText(const std::optional<TFixedFileInfo>& aVersion);
  static std::optional<TFixedFileInfo> ModuleVersion();

  const std::string& Version() const { return FVersion; }
  // A new mail to the support with the product and version as subject and a greeting as body.
  QUrl MailUrl() const;
  QUrl SiteUrl() const;
  void MailLabelClick();
  void SiteLabelClick();

  QLabel* ProductLabel;
  QLabel* RightsLabel;
  TLinkLabel* MailLabel;
  TLinkLabel* SiteLabel;
  QPushButton* OkButton;

private:
  std::string FVersion;
};

// Opens a link with the desktop's handler; a test sets its own opener. Returns the opener before.
using TUrlOpener = std::function<bool(const QUrl& anUrl)>;
TUrlOpener SetUrlOpener(TUrlOpener anOpener);
bool OpenUrl(const QUrl& anUrl);
