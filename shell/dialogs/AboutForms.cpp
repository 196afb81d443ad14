/*
 * Builds the about dialog: the product title with the module's version, the rights line, and two
 * clickable labels that open a mail to support and the site. Every click goes through OpenUrl,
 * which uses the opener set by SetUrlOpener when one is set, else the desktop services, so how
 * links open can be replaced. The version is read once, when the dialog is made, and kept as text
 * for both the title and the mail subject.
 */
#include "shell/dialogs/AboutForms.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "platform/rtl/SysUtils.h"

namespace {

// The product data shown in the dialog.
constexpr const char* kProductTitle = "Parvek: импорт файлов Талмир";
constexpr const char* kRights = "© Разработчики Parvek. Все права защищены.";
constexpr const char* kSupportMail = "support@parvek.example";
constexpr const char* kSite = "https://parvek.example/";
constexpr const char* kMailGreeting = "Здравствуйте!";

// A function-local static, so the opener exists before its first use; while it is empty, OpenUrl
// falls back to the desktop.
TUrlOpener& UrlOpener() {
  static TUrlOpener opener;
  return opener;
}

} // namespace

// Hands back the opener set before, so a caller can put it back; passing an empty one restores the
// desktop default.
TUrlOpener SetUrlOpener(TUrlOpener anOpener) {
  TUrlOpener before = std::move(UrlOpener());
  UrlOpener() = std::move(anOpener);
  return before;
}

bool OpenUrl(const QUrl& anUrl) { return UrlOpener() ? UrlOpener()(anUrl) : QDesktopServices::openUrl(anUrl); }

TLinkLabel::TLinkLabel(QWidget* aParent) : QLabel(aParent) {
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  QPalette colors = palette();
  colors.setColor(QPalette::WindowText, colors.color(QPalette::Link));
  setPalette(colors);
  setCursor(Qt::PointingHandCursor);
}

// The click counts only when the left button is released inside the label, so a press dragged off
// it does nothing.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* anEvent) {
  QLabel::mouseReleaseEvent(anEvent);
  if (anEvent->button() == Qt::LeftButton && rect().contains(anEvent->position().toPoint()) && OnClick)
    RunGuarded(OnClick);
}

// A std::exception while reading the version info is swallowed; no info, or no fixed part, gives
// no version and an empty version text.
std::optional<TFixedFileInfo> TAboutForm::ModuleVersion() {
  try {
    if (std::unique_ptr<TFileVersionInfo> info = TFileVersionInfo::TryCreate())
      if (const TFixedFileInfo* fixed = info->TryFixedInfo()) return *fixed;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Each 32-bit field holds two 16-bit parts, high first: FileVersionMS 0x00020003 and FileVersionLS
// 0x00040005 give v2.3.4.5.
std::string TAboutForm::VersionText(const std::optional<TFixedFileInfo>& aVersion) {
  if (!aVersion) return {};
  return Format("v%d.%d.%d.%d", {static_cast<int>(aVersion->FileVersionMS >> 16),
                                 static_cast<int>(aVersion->FileVersionMS & 0xFFFF),
                                 static_cast<int>(aVersion->FileVersionLS >> 16),
                                 static_cast<int>(aVersion->FileVersionLS & 0xFFFF)});
}

// Reads the module's version and passes it on, so the other constructor can also be given any
// version directly.
TAboutForm::TAboutForm(QWidget* aParent) : TAboutForm(ModuleVersion(), aParent) {}

TAboutForm::TAboutForm(const std::optional<TFixedFileInfo>& aVersion, QWidget* aParent)
    : TExForm(aParent), FVersion(VersionText(aVersion)) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("Сведения о программе"));
  setFixedHeight(200);
  setMinimumWidth(400);

  auto* panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setLineWidth(2);
  // Without auto fill the white Window colour would not be painted behind the labels.
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel->setPalette(white);

  ProductLabel = new QLabel(QString::fromUtf8(kProductTitle) + QStringLiteral(" (версия ") + QStr(FVersion) + ')', panel);
  QFont bold = ProductLabel->font();
  bold.setBold(true);
  ProductLabel->setFont(bold);
  RightsLabel = new QLabel(QString::fromUtf8(kRights), panel);
  MailLabel = new TLinkLabel(panel);
  MailLabel->setText(QString::fromUtf8(kSupportMail));
  MailLabel->OnClick = [this] { MailLabelClick(); };
  SiteLabel = new TLinkLabel(panel);
  SiteLabel->setText(QString::fromUtf8(kSite));
  SiteLabel->OnClick = [this] { SiteLabelClick(); };
  auto* panelLayout = new QVBoxLayout(panel);
  // The link labels are cast so that the list holds a single type.
  for (QLabel* label : {ProductLabel, RightsLabel, static_cast<QLabel*>(MailLabel), static_cast<QLabel*>(SiteLabel)}) {
    label->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(label);
  }

  OkButton = new QPushButton(QStringLiteral("OK"), this);
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, [this] { CloseModal(mrOk); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  layout->addWidget(OkButton, 0, Qt::AlignHCenter);
}

// Subject is the title with the version, body the greeting; QUrlQuery encodes their spaces and
// Cyrillic letters for the mailto URL.
QUrl TAboutForm::MailUrl() const {
  QUrl url(QStringLiteral("mailto:") + QString::fromUtf8(kSupportMail));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), QString::fromUtf8(kProductTitle) + ' ' + QStr(FVersion));
  query.addQueryItem(QStringLiteral("body"), QString::fromUtf8(kMailGreeting));
  url.setQuery(query);
  return url;
}

QUrl TAboutForm::SiteUrl() const { return QUrl(QString::fromUtf8(kSite)); }

void TAboutForm::MailLabelClick() { OpenUrl(MailUrl()); }

void TAboutForm::SiteLabelClick() { OpenUrl(SiteUrl()); }
