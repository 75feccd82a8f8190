#pragma once

#include <QPushButton>

namespace Platform {

// A push button of the data-entry windows. Enter (the main key or the keypad's) presses the
// focused button, as Space does, and as on the target desktop; the toolkit does so only for the
// buttons of a dialog.
class PushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PushButton(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace Platform
