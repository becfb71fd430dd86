#include "Application.h"
#include "DecimalSeparator.h"
#include "Extended.h"
#include "Unit1.h"

int main()
{
    // Before anything else, the Qt application included: every calculation
    // starts from this floating point environment.
    ext::InitFloatingPointEnvironment();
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
