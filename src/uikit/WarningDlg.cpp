#include "uikit/WarningDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>

#include "text/StringIds.h"
#include "text/StringTable.h"
#include "uikit/BmpButton.h"
#include "uikit/Draw.h"
#include "uikit/Skin.h"

namespace tellumar {
namespace {

const QSize kDefaultSize(360, 140);
const QRect kTitleRect(10, 5, 75, 25);

// The message sits between the title bar and the buttons, never under them.
constexpr int kMessageLeft = 20;
constexpr int kMessageTop = 40;
constexpr int kMessageWidth = 320;
constexpr int kButtonTop = 105;
constexpr int kMessageGap = 5;
constexpr int kMessageHeight = kButtonTop - kMessageGap - kMessageTop;
constexpr int kMessagePixels = 16;
constexpr int kSmallestMessagePixels = 13;  // smaller than this is no longer read at a glance
// The picture's rows from here to the buttons are plain body: a taller box repeats them.
constexpr int kStretchTop = 90;
constexpr int kStretchBottom = 100;

std::function<int32_t()>& LanguageOffsetProvider() {
  static std::function<int32_t()> provider;
  return provider;
}

struct ButtonPlace {
  int id;
  QPoint pos;
  const char* skin;
};
const ButtonPlace kButtons[3] = {
    {kWarnOk, {156, kButtonTop}, "warn_ok"},
    {kWarnConfirm, {190, kButtonTop}, "warn_yes"},
    {kWarnDecline, {270, kButtonTop}, "warn_no"},
};

// The height the label needs for the lines, measured as it lays them out.
int LinesHeight(const QStringList& lines, const QFont& font) {
  return QFontMetrics(font).boundingRect(QRect(0, 0, kMessageWidth, 1 << 20), Qt::AlignHCenter,
                                         lines.join(QLatin1Char('\n'))).height();
}

}  // namespace

void CWarningDlg::SetLanguageOffsetProvider(std::function<int32_t()> provider) {
  LanguageOffsetProvider() = std::move(provider);
}

CWarningDlg::CWarningDlg(QWidget* owner, int mode)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_nMode(mode) {
  setModal(true);
  // The dialog holds the focus itself at first, so Enter keeps its meaning until the user moves
  // the focus to a button on purpose.
  setFocusPolicy(Qt::StrongFocus);
  const QPixmap background = SkinImage(QStringLiteral("warning_bg"));
  m_baseSize = background.isNull() ? kDefaultSize : background.size();
  setFixedSize(m_baseSize);

  m_label = new QLabel(this);
  m_label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  m_label->setTextFormat(Qt::PlainText);
  SetLabelColours(m_label, kDeepBlue, kWhite);
  m_label->installEventFilter(this);

  for (int i = 0; i < 3; ++i) {
    const bool wanted = (i == 0) == (m_nMode != kModeConfirm);
    if (!wanted) continue;
    auto* button = new CBmpButton(this, kButtons[i].id, kButtons[i].pos);
    button->LoadBitmaps(QString::fromLatin1(kButtons[i].skin));
    button->raise();
    connect(button, &CBmpButton::command, this, [this](int id) { done(id); });
    m_buttons[i] = button;
  }
  FitMessage();
}

void CWarningDlg::SetMessage(const QString& message) {
  m_strMessage = message;
  FitMessage();
}

QStringList CWarningDlg::WrapLines(const QString& text, const QFont& font, int width) {
  QStringList lines;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (paragraph.isEmpty()) lines << QString();
  }
  return lines;
}

// Wraps the message at the page's size; when it needs more lines than the room above the
// buttons holds, at smaller sizes down to the smallest; and when even that is too long, the box
// grows downwards and the buttons move with its bottom.
void CWarningDlg::FitMessage() {
  QFont font = VerdanaFont(kMessagePixels, true);
  QStringList lines = WrapLines(m_strMessage, font, kMessageWidth);
  for (int pixels = kMessagePixels - 1;
       pixels >= kSmallestMessagePixels && LinesHeight(lines, font) > kMessageHeight; --pixels) {
    font = VerdanaFont(pixels, true);
    lines = WrapLines(m_strMessage, font, kMessageWidth);
  }
  LayOut(font, lines);
}

void CWarningDlg::LayOut(const QFont& font, const QStringList& lines) {
  m_bLayingOut = true;
  const int extra = std::max(0, LinesHeight(lines, font) - kMessageHeight);
  setFixedSize(m_baseSize.width(), m_baseSize.height() + extra);
  m_label->setFont(font);
  m_label->setGeometry(kMessageLeft, kMessageTop, kMessageWidth, kMessageHeight + extra);
  m_label->setText(lines.join(QLatin1Char('\n')));
  for (int i = 0; i < 3; ++i)
    if (m_buttons[i]) m_buttons[i]->move(kButtons[i].pos + QPoint(0, extra));
  m_bLayingOut = false;
}

// An owner that sets the label's font itself gets the message wrapped again in that font, so
// its choice can never push a line out of the box.
bool CWarningDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_label && event->type() == QEvent::FontChange && !m_bLayingOut) {
    const QFont font = m_label->font();
    LayOut(font, WrapLines(m_strMessage, font, kMessageWidth));
  }
  return QDialog::eventFilter(watched, event);
}

CBmpButton* CWarningDlg::Button(int id) const {
  for (CBmpButton* button : m_buttons)
    if (button && button->m_nId == id) return button;
  return nullptr;
}

void CWarningDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  SetHighQuality(painter);
  const QPixmap background = SkinImage(QStringLiteral("warning_bg"));
  if (background.isNull() || height() == background.height()) {
    DrawBackground(painter, background, rect(), kDeepBlue);
  } else {
    // A taller box: the picture's top, its plain body rows stretched, and its bottom edge.
    const int w = background.width();
    const int bottom = background.height() - kStretchBottom;
    painter.drawPixmap(QRect(0, 0, w, kStretchTop), background, QRect(0, 0, w, kStretchTop));
    painter.drawPixmap(QRect(0, kStretchTop, w, height() - kStretchTop - bottom), background,
                       QRect(0, kStretchTop, w, kStretchBottom - kStretchTop));
    painter.drawPixmap(QRect(0, height() - bottom, w, bottom), background, QRect(0, kStretchBottom, w, bottom));
  }
  const auto& provider = LanguageOffsetProvider();
  const int32_t offset = provider ? provider() : 0;
  StringFormat format;
  format.horizontal = TextAlign::Center;
  format.vertical = TextAlign::Center;
  DrawString(painter, QString::fromStdU16String(GetString(kStrWarning + offset)), VerdanaFont(14, true),
             kTitleRect, format, kWhite);
}

void CWarningDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: done(kWarnEnter); return;
    case Qt::Key_Escape: done(kWarnEscape); return;
    default: QDialog::keyPressEvent(event);
  }
}

void CWarningDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  setFocus(Qt::OtherFocusReason);
}

// Closing the dialog any other way counts as Escape: never as a confirmation.
void CWarningDlg::reject() { done(kWarnEscape); }

}  // namespace tellumar
