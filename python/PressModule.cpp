// SPDX-License-Identifier: GPL-3.0-or-later
// The native half of the Python module `pellomar`: the window's press over
// numpy arrays that broadcast together. Arguments are turned into columns
// with the GIL held; the loop over the rows runs without it and touches no
// Python object, so threads (and Dask's threaded workers) press at once.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DecimalSeparator.h"
#include "FailureText.h"
#include "Failures.h"
#include "Batch.h"
#include "LinkBudget.h"
#include "LinkPress.h"

namespace py = pybind11;

namespace {

// The press's arguments are the batch program's columns, in the window's order.
std::string ArgumentName(std::size_t k)
{
    return std::string(kLinkColumns[k]);
}

// How one argument's elements become field texts.
enum class Kind { Float64, Float32, Int64, UInt64, Text };

struct Column {
    Kind kind = Kind::Text;
    // Contiguous numbers, or a private array of the objects whose texts are
    // read: it holds them while the GIL is released, and no other thread
    // can change it.
    py::array numbers;
    const void *data = nullptr; // numbers' elements
    // Kind::Text: each element's bytes, in a text object or in `made`.
    std::vector<std::string_view> texts;
    std::deque<std::string> made;
    std::vector<py::ssize_t> shape;     // its own shape, which broadcasts
    std::vector<py::ssize_t> dataShape; // that of its elements: 1 where a view repeats one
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

Column MakeColumn(std::size_t k, const py::handle &argument, char separator)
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
    column.dataShape.assign(array.shape(), array.shape() + array.ndim());
    const char kind = array.dtype().kind();
    const auto itemsize = array.dtype().itemsize();
    const auto contiguous = [&](const char *dtype) {
        column.numbers = numpy.attr("ascontiguousarray")(array, dtype);
        column.data = column.numbers.data();
    };
    if (kind == 'f' && itemsize == 8) {
        column.kind = Kind::Float64;
        contiguous("float64");
    } else if (kind == 'f' && itemsize == 4) {
        column.kind = Kind::Float32;
        contiguous("float32");
    } else if (kind == 'i') {
        column.kind = Kind::Int64;
        contiguous("int64");
    } else if (kind == 'u') {
        column.kind = Kind::UInt64;
        contiguous("uint64");
    } else if (kind == 'f' || kind == 'U' || kind == 'S' || kind == 'O') {
        // Half and long double have no to_chars here: numpy's shortest repr
        // of their own width stands for what was typed, element by element.
        const py::object texts = kind == 'f' ? array.attr("astype")("str") : py::object(array);
        // astype copies: the array is the column's own.
        column.numbers = numpy.attr("ascontiguousarray")(texts.attr("astype")("object")).attr("ravel")();
        const auto n = column.numbers.size();
        column.kind = Kind::Text;
        column.texts.reserve(std::size_t(n));
        auto *items = static_cast<PyObject *const *>(column.numbers.data());
        for (py::ssize_t i = 0; i < n; ++i) {
            PyObject *o = items[i];
            // A text's UTF-8 is read where Python keeps it; only texts that
            // UTF-8 cannot hold and numbers are made anew.
            if (kind != 'f' && PyUnicode_Check(o)) {
                Py_ssize_t size = 0;
                if (const char *utf8 = PyUnicode_AsUTF8AndSize(o, &size)) {
                    column.texts.emplace_back(utf8, std::size_t(size));
                    continue;
                }
                PyErr_Clear();
            } else if (PyBytes_Check(o)) {
                column.texts.emplace_back(PyBytes_AS_STRING(o), std::size_t(PyBytes_GET_SIZE(o)));
                continue;
            }
            std::string &made = column.made.emplace_back(ObjectText(k, o, separator));
            if (kind == 'f')
                std::replace(made.begin(), made.end(), '.', separator);
            column.texts.push_back(made);
        }
    } else {
        throw py::type_error("press: " + ArgumentName(k) + " must hold numbers or texts, not an array of " +
                             std::string(py::str(array.dtype())));
    }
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

// One row's field texts, from each column's element at its offset.
class RowInputs final : public LinkInputs {
public:
    RowInputs(const std::array<Column, kLinkFieldCount> &columns, const std::array<py::ssize_t, kLinkFieldCount> &at,
              char separator)
        : columns_(columns), at_(at), separator_(separator)
    {
    }

    std::string Text(InputField field) override
    {
        const std::size_t k = IndexOf(field);
        const Column &c = columns_[k];
        const py::ssize_t i = at_[k];
        switch (c.kind) {
        case Kind::Float64: return NumberText(static_cast<const double *>(c.data)[i], separator_);
        case Kind::Float32: return NumberText(static_cast<const float *>(c.data)[i], separator_);
        case Kind::Int64: return NumberText(static_cast<const std::int64_t *>(c.data)[i], separator_);
        case Kind::UInt64: return NumberText(static_cast<const std::uint64_t *>(c.data)[i], separator_);
        case Kind::Text: break;
        }
        return std::string(c.texts[std::size_t(i)]);
    }

private:
    const std::array<Column, kLinkFieldCount> &columns_;
    const std::array<py::ssize_t, kLinkFieldCount> &at_;
    char separator_;
};

struct RowError {
    py::ssize_t row;
    std::string text; // the error box's text
    const char *failureClass;
    std::string message; // without the final period
};

// Presses every row of the broadcast shape. Returns (shape, site 2 signals,
// their mask, site 1 signals, their mask, path losses, errors, failure):
// errors a list of (flat row, box text) under "record", failure None or
// (class name, message, flat row) under "raise", where the loop stops at
// the first failure.
py::tuple Press(const py::tuple &arguments, char separator, bool record)
{
    std::array<Column, kLinkFieldCount> columns;
    for (std::size_t k = 0; k < kLinkFieldCount; ++k)
        columns[k] = MakeColumn(k, arguments[k], separator);
    const std::vector<py::ssize_t> shape = BroadcastShape(columns);
    const std::size_t ndim = shape.size();
    py::ssize_t rows = 1;
    for (const py::ssize_t n : shape)
        if (__builtin_mul_overflow(rows, n, &rows))
            throw py::value_error("press: the arguments broadcast to more elements than an array can hold");

    // Per column and output dimension, the step in its own elements; 0
    // where it is broadcast.
    std::array<std::vector<py::ssize_t>, kLinkFieldCount> steps;
    for (std::size_t k = 0; k < kLinkFieldCount; ++k) {
        const auto &own = columns[k].dataShape;
        steps[k].assign(ndim, 0);
        py::ssize_t step = 1;
        for (std::size_t d = own.size(); d-- > 0;) {
            if (own[d] != 1)
                steps[k][ndim - own.size() + d] = step;
            step *= own[d];
        }
    }

    // The outputs are made with the GIL held, then filled without it.
    py::array_t<std::int64_t> site2(shape), site1(shape);
    py::array_t<bool> mask2(shape), mask1(shape);
    py::array_t<double> pathLoss(shape);
    std::int64_t *const s2 = site2.mutable_data(), *const s1 = site1.mutable_data();
    bool *const m2 = mask2.mutable_data(), *const m1 = mask1.mutable_data();
    double *const loss = pathLoss.mutable_data();

    std::vector<RowError> errors;
    std::exception_ptr fatal;
    {
        py::gil_scoped_release released;
        const ThreadDecimalSeparator own(separator);
        std::array<py::ssize_t, kLinkFieldCount> at{};
        std::vector<py::ssize_t> index(ndim, 0);
        RowInputs inputs(columns, at, separator);
        for (py::ssize_t row = 0; row < rows; ++row) {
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
                if (!record)
                    break;
            }
            // The next row's element of every column, last dimension first.
            for (std::size_t d = ndim; d-- > 0;) {
                for (std::size_t k = 0; k < kLinkFieldCount; ++k)
                    at[k] += steps[k][d];
                if (++index[d] < shape[d])
                    break;
                for (std::size_t k = 0; k < kLinkFieldCount; ++k)
                    at[k] -= steps[k][d] * shape[d];
                index[d] = 0;
            }
        }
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
    py::list recorded;
    if (record) {
        for (const RowError &e : errors)
            recorded.append(py::make_tuple(e.row, text(e.text)));
    } else if (!errors.empty()) {
        const RowError &e = errors.front();
        failure = py::make_tuple(e.failureClass, text(e.message), e.row);
    }
    py::tuple outShape(ndim);
    for (std::size_t d = 0; d < ndim; ++d)
        outShape[d] = shape[d];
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
