#pragma once

#include <QLabel>
#include <QPixmap>
#include <array>

namespace kavimo {

// A window button of the drawn frame: a picture with three looks, 1 normal,
// 2 under the mouse, 3 pressed (the designed holders NAME1..NAME3). It is
// clicked when the left button goes up over it.
class FrameButton : public QLabel {
    Q_OBJECT
  public:
    // Looks come from the pictures designed + "1".."3".
    FrameButton(const char* designed, const QString& hint, QWidget* parent = nullptr);

    // 1, 2 or 3: the look shown now.
    int look() const { return m_look; }

  signals:
    void clicked();

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void showLook(int look);

    std::array<QPixmap, 3> m_looks;
    int m_look = 1;
};

} // namespace kavimo
