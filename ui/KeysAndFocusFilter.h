// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QEvent;
class TForm1;

// The keyboard and focus behaviour of the window's control kinds where Qt's
// defaults differ from it; an event filter on the form's controls, owned by
// the form.
//  - Arrow keys on Button1 or a focused group box move the focus among the
//    controls of the same parent, in tab order, wrapping round (Qt moves
//    through the whole window's tab stops, and a group box passes its focus
//    on to its first child).
//  - Enter with Shift, Ctrl or Alt does not press Button1 (Qt ignores the
//    modifiers).
//  - A field selects its whole text whenever it takes the focus other than by
//    a left click (Qt only on Tab, Shift+Tab and shortcuts).
//  - The window's colours follow a change of the application's palette.
class KeysAndFocusFilter final : public QObject {
    Q_OBJECT

public:
    explicit KeysAndFocusFilter(TForm1 &form);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TForm1 &form_;
};
