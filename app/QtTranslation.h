// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;

// Qt's own texts (the fields' context menu, the box's button) in the user's
// interface language, from Qt's installed translations; the window's own
// captions are not translated.
void LoadQtTranslation(QCoreApplication &application);
