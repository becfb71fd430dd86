#include "Application.h"
#include "DecimalSeparator.h"
#include "Extended.h"
#include "Unit1.h"

#include <malloc.h>

int main()
{
    // Before anything else, the Qt application included: every calculation
    // starts from this floating point environment.
    ext::InitFloatingPointEnvironment();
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
    return 0;
}
