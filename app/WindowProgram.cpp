// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "DecimalSeparator.h"
#include "EndSignals.h"
#include "Unit1.h"

#include <malloc.h>

// The window program, loaded by the binary (main.cpp) once the ending
// signals are handled; `endSignals` is their socket.
extern "C" __attribute__((visibility("default"))) int PellomarRun(int endSignals)
{
    EndSignals::Adopt(endSignals);
    // A fixed threshold: image-sized buffers (the icon on its way to the
    // window system, the error box's) are mapped and given back when freed,
    // rather than left in a heap that glibc does not shrink.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    RefreshDecimalSeparator();

    TApplication application;
    Application->Initialize();
    Application->SetTitle(QStringLiteral("Pellomar"));
    try {
        Application->CreateForm(Form1);
    } catch (...) {
        // No main window: Run returns at once.
        Application->ReportFailure(nullptr, std::current_exception());
    }
    Application->Run();
    application.EndNowOnWayland();
    return 0;
}
