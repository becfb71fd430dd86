// SPDX-License-Identifier: GPL-3.0-or-later
// The native half of the Python module `pellomar`: the window's press over
// numpy arrays that broadcast together. The texts of a block of rows are
// taken with the GIL held; the press of the block runs without it and
// touches no Python object, so threads (and Dask's threaded workers) press
// at once.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "Batch.h"
#include "DecimalSeparator.h"
#include "FailureText.h"
#include "Failures.h"
#include "LinkBudget.h"
#include "LinkPress.h"

namespace py = pybind11;

namespace {

// Rows whose texts are taken at a time, with the GIL held between blocks.
constexpr py::ssize_t kBlockRows = 16384;

// The press's arguments are the batch program's columns, in the window's order.
std::string ArgumentName(std::size_t k)
{
    return std::string(kLinkColumns[k]);
}

// How one argument's elements become field texts.
enum class Kind { Float64, Float32, Int64, UInt64, Objects };

struct Column {
    Kind kind = Kind::Objects;
    // The elements, read in place through `strides`: numbers of the kind's
    // type (the caller's array unless it had another), or Python objects
    // whose texts are taken a block of rows at a time (the caller's object
    // array, or the objects numpy made of its strings or odd floats).
    py::array array;
    const char *data = nullptr;
    bool replaceSeparator = false;      // texts numpy made of numbers, with "."
    std::vector<py::ssize_t> shape;     // its own shape, which broadcasts
    std::vector<py::ssize_t> dataShape; // that of its elements: 1 where a view repeats one
    std::vector<py::ssize_t> strides;   // in bytes, per dimension of dataShape
};

// The text Python's repr gives a double (numpy's a float32): the shortest
// digits that read back to it, in fixed notation from 1e-4 up to 1e16 and
// in exponent notation outside. A user who typed the number typed that,
// with the separator in force. (to_chars' own choice of notation writes a
// large whole number with all its exact digits, not the shortest ones.)
template <typename Number>
std::string NumberText(Number value, char separator)
{
    if constexpr (std::is_floating_point_v<Number>) {
        if (std::isnan(value))
            return "nan";
        if (std::isinf(value))
            return value < 0 ? "-inf" : "inf";
        char text[48];
        char *const end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
        char *const e = std::find(text, end, 'e');
        int exponent = 0;
        std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
        if (exponent < -4 || exponent >= 16) {
            std::replace(text, e, '.', separator);
            return std::string(text, end);
        }
        // The digits without sign and point, then laid out in fixed notation.
        const bool negative = text[0] == '-';
        char digits[24];
        std::size_t count = 0;
        for (const char *c = text + (negative ? 1 : 0); c != e; ++c)
            if (*c != '.')
                digits[count++] = *c;
        char out[48];
        std::size_t n = 0;
        if (negative)
            out[n++] = '-';
        if (exponent < 0) {
            out[n++] = '0';
            out[n++] = separator;
            for (int z = -exponent - 1; z > 0; --z)
                out[n++] = '0';
            for (std::size_t i = 0; i < count; ++i)
                out[n++] = digits[i];
        } else {
            const std::size_t whole = std::size_t(exponent) + 1;
            for (std::size_t i = 0; i < whole; ++i)
                out[n++] = i < count ? digits[i] : '0';
            out[n++] = separator;
            if (count <= whole)
                out[n++] = '0';
            for (std::size_t i = whole; i < count; ++i)
                out[n++] = digits[i];
        }
        return std::string(out, n);
    } else {
        char text[24];
        return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
    }
}

[[noreturn]] void NotANumberOrText(std::size_t k, const py::handle &what)
{
    throw py::type_error("press: " + ArgumentName(k) + " must hold numbers or texts, not " +
                         std::string(py::str(py::type::of(what).attr("__name__"))));
}

// The bytes of one element of an object array: a text's UTF-8 (lone
// surrogates as the bytes they escape), a number's shortest text.
std::string ObjectText(std::size_t k, const py::handle &item, char separator)
{
    PyObject *o = item.ptr();
    if (PyUnicode_Check(o)) {
        PyObject *bytes = PyUnicode_AsEncodedString(o, "utf-8", "surrogateescape");
        if (bytes == nullptr) {
            PyErr_Clear();
            throw py::value_error("press: " + ArgumentName(k) + " holds a text that UTF-8 cannot encode");
        }
        std::string out(PyBytes_AS_STRING(bytes), std::size_t(PyBytes_GET_SIZE(bytes)));
        Py_DECREF(bytes);
        return out;
    }
    if (PyBytes_Check(o))
        return std::string(PyBytes_AS_STRING(o), std::size_t(PyBytes_GET_SIZE(o)));
    if (PyBool_Check(o))
        NotANumberOrText(k, item);
    if (PyFloat_Check(o)) // numpy's float64 too, whose repr is the double's
        return NumberText(PyFloat_AS_DOUBLE(o), separator);
    if (PyLong_Check(o))
        return std::string(py::str(item)); // any size: the reader takes any number of digits
    const py::module_ numpy = py::module_::import("numpy");
    if (py::isinstance(item, numpy.attr("bool_")))
        NotANumberOrText(k, item);
    if (py::isinstance(item, numpy.attr("integer")))
        return std::string(py::str(item.attr("__int__")()));
    if (py::isinstance(item, numpy.attr("floating"))) {
        // numpy's repr of its own width: float32(0.1) was typed as "0.1".
        std::string out = py::str(item);
        for (char &c : out)
            if (c == '.')
                c = separator;
        return out;
    }
    NotANumberOrText(k, item);
}

Column MakeColumn(std::size_t k, const py::handle &argument)
{
    const py::module_ numpy = py::module_::import("numpy");
    py::array array = numpy.attr("asarray")(argument);
    const std::vector<py::ssize_t> shape(array.shape(), array.shape() + array.ndim());
    // A dimension with a zero stride repeats one element (np.broadcast_to):
    // one of it broadcasts the same, and the copies below stay the size of
    // the data, not of the view.
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        if (array.strides(d) == 0 && array.shape(d) > 1) {
            py::tuple index(array.ndim());
            for (py::ssize_t e = 0; e < array.ndim(); ++e)
                index[std::size_t(e)] = e == d ? py::slice(0, 1, 1) : py::slice(py::none(), py::none(), py::none());
            array = array[index];
        }
    }
    Column column;
    column.shape = shape;
    const char kind = array.dtype().kind();
    const auto itemsize = array.dtype().itemsize();
    const char *type = nullptr;
    if (kind == 'f' && itemsize == 8) {
        column.kind = Kind::Float64;
        type = "float64";
    } else if (kind == 'f' && itemsize == 4) {
        column.kind = Kind::Float32;
        type = "float32";
    } else if (kind == 'i') {
        column.kind = Kind::Int64;
        type = "int64";
    } else if (kind == 'u') {
        column.kind = Kind::UInt64;
        type = "uint64";
    } else if (kind == 'O') {
        column.kind = Kind::Objects;
    } else if (kind == 'f' || kind == 'U' || kind == 'S') {
        // Half and long double have no to_chars here: numpy's shortest repr
        // of their own width stands for what was typed, element by element.
        column.kind = Kind::Objects;
        column.replaceSeparator = kind == 'f';
        const py::object texts = kind == 'f' ? array.attr("astype")("str") : py::object(array);
        array = texts.attr("astype")("object");
    } else {
        throw py::type_error("press: " + ArgumentName(k) + " must hold numbers or texts, not an array of " +
                             std::string(py::str(array.dtype())));
    }
    // Native numbers of the kind's width, in their own layout: no copy
    // when they are that already.
    column.array = type ? py::array(array.attr("astype")(type, py::arg("copy") = false)) : array;
    column.data = static_cast<const char *>(column.array.data());
    column.dataShape.assign(column.array.shape(), column.array.shape() + column.array.ndim());
    column.strides.assign(column.array.strides(), column.array.strides() + column.array.ndim());
    return column;
}

// The broadcast shape, as numpy gives it; the argument that does not fit
// is named.
std::vector<py::ssize_t> BroadcastShape(const std::array<Column, kLinkFieldCount> &columns)
{
    std::vector<py::ssize_t> shape;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const auto &own = columns[k].shape;
        if (own.size() > shape.size())
            shape.insert(shape.begin(), own.size() - shape.size(), 1);
        for (std::size_t d = 0; d < own.size(); ++d) {
            py::ssize_t &out = shape[shape.size() - own.size() + d];
            if (own[d] == out || own[d] == 1)
                continue;
            if (out != 1) {
                std::string shown = "(";
                for (std::size_t e = 0; e < own.size(); ++e)
                    shown += std::to_string(own[e]) + (own.size() == 1 ? "," : e + 1 < own.size() ? ", " : "");
                throw py::value_error("press: " + ArgumentName(k) + " of shape " + shown +
                                      ") does not broadcast with the arguments before it");
            }
            out = own[d];
        }
    }
    return shape;
}

// The failure classes the Python side raises, by name.
const char *FailureClass(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const EConvertError &) {
        return "ConvertError";
    } catch (const EZeroDivide &) {
        return "ZeroDivideError";
    } catch (const EInvalidOp &) {
        return "InvalidOpError";
    } catch (const EOverflow &) {
        return "OverflowError";
    } catch (...) {
        return "PressError";
    }
}

// Where each column's element of a row lies, in bytes from its first,
// row after row in the broadcast shape's order.
class Odometer {
public:
    Odometer(const std::vector<py::ssize_t> &shape, const std::array<Column, kLinkFieldCount> &columns)
        : shape_(shape), index_(shape.size(), 0)
    {
        // Per column and output dimension, the step in bytes; 0 where the
        // column is broadcast.
        const std::size_t ndim = shape.size();
        for (std::size_t k = 0; k < kLinkFieldCount; ++k) {
            const Column &c = columns[k];
            steps_[k].assign(ndim, 0);
            for (std::size_t d = 0; d < c.dataShape.size(); ++d)
                if (c.dataShape[d] != 1)
                    steps_[k][ndim - c.dataShape.size() + d] = c.strides[d];
        }
    }

    const std::array<py::ssize_t, kLinkFieldCount> &At() const noexcept { return at_; }

    // The next row's elements, last dimension first.
    void Advance() noexcept
    {
        for (std::size_t d = shape_.size(); d-- > 0;) {
            for (std::size_t k = 0; k < kLinkFieldCount; ++k)
                at_[k] += steps_[k][d];
            if (++index_[d] < shape_[d])
                return;
            for (std::size_t k = 0; k < kLinkFieldCount; ++k)
                at_[k] -= steps_[k][d] * shape_[d];
            index_[d] = 0;
        }
    }

private:
    const std::vector<py::ssize_t> &shape_;
    std::vector<py::ssize_t> index_;
    std::array<std::vector<py::ssize_t>, kLinkFieldCount> steps_;
    std::array<py::ssize_t, kLinkFieldCount> at_{};
};

// The texts of a block of rows' objects, taken with the GIL held: a text's
// UTF-8 where Python keeps it, and made anew only for numbers and texts
// that UTF-8 cannot hold. The objects are held until the next block, so a
// thread that changes the caller's array cannot free one in use.
struct BlockTexts {
    std::array<std::vector<std::string_view>, kLinkFieldCount> texts;
    std::deque<std::string> made;
    std::vector<py::object> held;

    void Take(const std::array<Column, kLinkFieldCount> &columns, Odometer &odometer, py::ssize_t rows,
              char separator)
    {
        made.clear();
        held.clear();
        for (auto &t : texts)
            t.clear();
        for (py::ssize_t r = 0; r < rows; ++r, odometer.Advance()) {
            for (std::size_t k = 0; k < kLinkFieldCount; ++k) {
                const Column &c = columns[k];
                if (c.kind != Kind::Objects)
                    continue;
                PyObject *o = *reinterpret_cast<PyObject *const *>(c.data + odometer.At()[k]);
                held.push_back(py::reinterpret_borrow<py::object>(o));
                texts[k].push_back(Text(k, c, o, separator));
            }
        }
    }

private:
    std::string_view Text(std::size_t k, const Column &c, PyObject *o, char separator)
    {
        if (!c.replaceSeparator && PyUnicode_Check(o)) {
            Py_ssize_t size = 0;
            if (const char *utf8 = PyUnicode_AsUTF8AndSize(o, &size))
                return {utf8, std::size_t(size)};
            PyErr_Clear();
        } else if (PyBytes_Check(o)) {
            return {PyBytes_AS_STRING(o), std::size_t(PyBytes_GET_SIZE(o))};
        }
        std::string &text = made.emplace_back(ObjectText(k, o, separator));
        if (c.replaceSeparator)
            std::replace(text.begin(), text.end(), '.', separator);
        return text;
    }
};

// One row's field texts, from each column's element at the odometer.
class RowInputs final : public LinkInputs {
public:
    RowInputs(const std::array<Column, kLinkFieldCount> &columns, const Odometer &odometer, const BlockTexts &block,
              char separator)
        : columns_(columns), odometer_(odometer), block_(block), separator_(separator)
    {
    }

    // The row's place in its block.
    void SetRow(std::size_t row) noexcept { row_ = row; }

    std::string Text(InputField field) override
    {
        const std::size_t k = IndexOf(field);
        const Column &c = columns_[k];
        const char *at = c.data + odometer_.At()[k];
        switch (c.kind) {
        case Kind::Float64: return NumberText(Read<double>(at), separator_);
        case Kind::Float32: return NumberText(Read<float>(at), separator_);
        case Kind::Int64: return NumberText(Read<std::int64_t>(at), separator_);
        case Kind::UInt64: return NumberText(Read<std::uint64_t>(at), separator_);
        case Kind::Objects: break;
        }
        return std::string(block_.texts[k][row_]);
    }

private:
    // numpy arrays need not be aligned.
    template <typename Number>
    static Number Read(const char *at) noexcept
    {
        Number value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }

    const std::array<Column, kLinkFieldCount> &columns_;
    const Odometer &odometer_;
    const BlockTexts &block_;
    char separator_;
    std::size_t row_ = 0;
};

struct RowError {
    py::ssize_t row;
    std::string text; // the error box's text
    const char *failureClass;
    std::string message; // without the final period
};

// Presses every row of the broadcast shape. Returns (shape, site 2 signals,
// their mask, site 1 signals, their mask, path losses, error texts,
// failure): the error box's texts under "record", failure None or (class
// name, message, flat row) under "raise", where the loop stops at the
// first failure.
py::tuple Press(const py::tuple &arguments, char separator, bool record)
{
    std::array<Column, kLinkFieldCount> columns;
    for (std::size_t k = 0; k < kLinkFieldCount; ++k)
        columns[k] = MakeColumn(k, arguments[k]);
    const std::vector<py::ssize_t> shape = BroadcastShape(columns);
    const std::size_t ndim = shape.size();
    py::ssize_t rows = 1;
    for (const py::ssize_t n : shape)
        if (__builtin_mul_overflow(rows, n, &rows))
            throw py::value_error("press: the arguments broadcast to more elements than an array can hold");

    // The outputs are made with the GIL held, then filled without it.
    py::array_t<std::int64_t> site2(shape), site1(shape);
    py::array_t<bool> mask2(shape), mask1(shape);
    py::array_t<double> pathLoss(shape);
    std::int64_t *const s2 = site2.mutable_data(), *const s1 = site1.mutable_data();
    bool *const m2 = mask2.mutable_data(), *const m1 = mask1.mutable_data();
    double *const loss = pathLoss.mutable_data();

    std::vector<RowError> errors;
    std::exception_ptr fatal;
    // Texts are taken a block at a time, so that what a call holds beside
    // its results stays small however many rows it has.
    Odometer taking(shape, columns), pressing(shape, columns);
    BlockTexts block;
    RowInputs inputs(columns, pressing, block, separator);
    bool stop = false;
    for (py::ssize_t first = 0; first < rows && !stop;) {
        const py::ssize_t count = std::min(kBlockRows, rows - first);
        block.Take(columns, taking, count, separator);
        py::gil_scoped_release released;
        const ThreadDecimalSeparator own(separator);
        for (py::ssize_t row = first; row < first + count; ++row, pressing.Advance()) {
            inputs.SetRow(std::size_t(row - first));
            HeldResults held;
            held.PathLoss = std::numeric_limits<double>::quiet_NaN(); // no press stores a NaN
            LinkSignals signals;
            std::exception_ptr failure;
            try {
                CalculateLinkSignals(inputs, held, signals);
            } catch (const EAbort &) {
                // Silent, as in the window: no box, no text.
            } catch (const Exception &) {
                failure = std::current_exception();
            } catch (...) {
                fatal = std::current_exception(); // no memory for a text: the call fails whole
                stop = true;
                break;
            }
            s2[row] = signals.signalAtSite2.value_or(0);
            m2[row] = !signals.signalAtSite2;
            s1[row] = signals.signalAtSite1.value_or(0);
            m1[row] = !signals.signalAtSite1;
            loss[row] = held.PathLoss;
            if (failure) {
                errors.push_back({row, record ? ErrorBoxText(failure) : std::string(), FailureClass(failure),
                                  record ? std::string() : FailureMessage(failure)});
                if (!record) {
                    stop = true;
                    break;
                }
            }
        }
        first += count;
    }
    if (fatal)
        std::rethrow_exception(fatal);

    // Texts of the engine's bytes; one that is not UTF-8 keeps its bytes as
    // surrogates, so nothing read is lost.
    const auto text = [](const std::string &bytes) {
        PyObject *o = PyUnicode_DecodeUTF8(bytes.data(), py::ssize_t(bytes.size()), "surrogateescape");
        if (o == nullptr)
            throw py::error_already_set();
        return py::reinterpret_steal<py::str>(o);
    };
    py::object failure = py::none();
    py::tuple outShape(ndim);
    for (std::size_t d = 0; d < ndim; ++d)
        outShape[d] = shape[d];
    // The error texts, "" where none: a fresh C-ordered array of objects,
    // whose failing rows get their texts in place.
    py::array recorded = py::module_::import("numpy").attr("full")(outShape, "", py::arg("dtype") = "object");
    if (record) {
        auto *cells = static_cast<PyObject **>(recorded.mutable_data());
        for (const RowError &e : errors) {
            PyObject *made = text(e.text).release().ptr();
            Py_SETREF(cells[e.row], made);
        }
    } else if (!errors.empty()) {
        const RowError &e = errors.front();
        failure = py::make_tuple(e.failureClass, text(e.message), e.row);
    }
    return py::make_tuple(outShape, site2, mask2, site1, mask1, pathLoss, recorded, failure);
}

} // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The exact press over numpy arrays; use the functions of the package pellomar.";
    m.attr("__version__") = PELLOMAR_PRODUCT_VERSION;
    py::tuple inputs(kLinkFieldCount);
    for (std::size_t k = 0; k < kLinkFieldCount; ++k)
        inputs[k] = py::str(std::string(kLinkColumns[k]));
    m.attr("INPUT_COLUMNS") = inputs;
    py::tuple results(kResultColumns.size());
    for (std::size_t r = 0; r < kResultColumns.size(); ++r)
        results[r] = py::str(std::string(kResultColumns[r]));
    m.attr("RESULT_COLUMNS") = results;
    m.def(
        "press",
        [](const py::tuple &arguments, char separator, bool record) {
            if (arguments.size() != kLinkFieldCount)
                throw py::type_error("press takes 8 arguments, " + std::to_string(arguments.size()) + " given");
            return Press(arguments, separator, record);
        },
        py::arg("arguments"), py::arg("decimal_separator"), py::arg("record"),
        "The rows' raw results; see pellomar.press.");
}
