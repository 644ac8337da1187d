#pragma once
// A check box drawn from two skin pictures with its caption beside them; pages pair two of them
// as radio buttons.

#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;

namespace tellumar {

class CBmpCheckBox : public QWidget {
  Q_OBJECT

 public:
  CBmpCheckBox(QWidget* parent, int id, const QString& caption, const QRect& rect);

  void SetCaption(const QString& caption);
  QString Caption() const;
  // Verdana 16 bold unless the owner matches the caption to labels of another size.
  void SetCaptionFont(const QFont& font);
  QFont CaptionFont() const;

  // Owners read and write it directly and call update() after changing it.
  bool m_bChecked = false;
  bool m_bFocus = false;
  int m_nId = 0;

 signals:
  // Posted (queued) on every click and key press.
  void command(int id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PostCommand();

  QLabel* m_label = nullptr;
};

}  // namespace tellumar
