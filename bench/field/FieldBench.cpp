// SPDX-License-Identifier: GPL-3.0-or-later
// A keystroke, a paste and a repaint in the window's single-line field and
// in Qt's QLineEdit (length limit lifted), of the same size and font, with
// 10, 10,000, 1,000,000 and 10,000,000 characters in them; and a keystroke
// that begins a run of changes of its own, which is what makes a field's
// undo step. Offscreen; medians of five.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

#include <limits>
#include <memory>

#include "SingleLineEdit.h"

namespace {

QWidget *window = nullptr;

template <class Field>
Field *MakeField(int length)
{
    auto *field = new Field(window);
    if constexpr (std::is_same_v<Field, QLineEdit>)
        field->setMaxLength(std::numeric_limits<int>::max());
    field->setGeometry(10, 10, 62, 21);
    field->setText(QString(length, u'7'));
    field->show();
    field->setFocus();
    QCoreApplication::processEvents();
    return field;
}

void Press(QWidget *field, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(field, &release);
}

// A key typed, and the field painted again.
template <class Field>
void Keystroke(benchmark::State &state)
{
    std::unique_ptr<Field> field(MakeField<Field>(int(state.range(0))));
    for (auto _ : state) {
        Press(field.get(), Qt::Key_8, {}, QStringLiteral("8"));
        field->repaint();
    }
}

// Five characters pasted with Ctrl+V, and the field painted again.
template <class Field>
void Paste(benchmark::State &state)
{
    std::unique_ptr<Field> field(MakeField<Field>(int(state.range(0))));
    QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
    for (auto _ : state) {
        Press(field.get(), Qt::Key_V, Qt::ControlModifier, {});
        field->repaint();
    }
}

// A keystroke that begins a change of its own (an undo run): typing after
// a Backspace and a Backspace after typing, in turn, at the end of the text;
// and the field painted again.
template <class Field>
void UndoRunStart(benchmark::State &state)
{
    std::unique_ptr<Field> field(MakeField<Field>(int(state.range(0))));
    bool typing = true;
    for (auto _ : state) {
        if (typing)
            Press(field.get(), Qt::Key_8, {}, QStringLiteral("8"));
        else
            Press(field.get(), Qt::Key_Backspace, {}, {});
        typing = !typing;
        field->repaint();
    }
}

template <class Field>
void Repaint(benchmark::State &state)
{
    std::unique_ptr<Field> field(MakeField<Field>(int(state.range(0))));
    for (auto _ : state)
        field->repaint();
}

void Lengths(benchmark::internal::Benchmark *b)
{
    b->Arg(10)->Arg(10000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(Keystroke<SingleLineEdit>)->Apply(Lengths);
BENCHMARK(Keystroke<QLineEdit>)->Apply(Lengths);
BENCHMARK(Paste<SingleLineEdit>)->Apply(Lengths);
BENCHMARK(Paste<QLineEdit>)->Apply(Lengths);
BENCHMARK(UndoRunStart<SingleLineEdit>)->Apply(Lengths);
BENCHMARK(UndoRunStart<QLineEdit>)->Apply(Lengths);
BENCHMARK(Repaint<SingleLineEdit>)->Apply(Lengths);
BENCHMARK(Repaint<QLineEdit>)->Apply(Lengths);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Windows"));
    QWidget host;
    host.resize(82, 41);
    host.show();
    window = &host;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
