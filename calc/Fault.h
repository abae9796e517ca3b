// Errors that end a handler. There are no error codes in this program: a text that is not a
// number, a floating-point fault or a rejected input raises one of these, the running handler stops
// where it is, and the window shows the message in its error box.
#pragma once

#include <stdexcept>
#include <string>

namespace calc {

// Base of every error that a handler lets escape; what() is the message shown to the operator.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A field's text that is not a number (or not a whole number).
class ConversionError : public Error {
 public:
  using Error::Error;
};

// An input that is a number but not one the operation accepts.
class InputError : public Error {
 public:
  using Error::Error;
};

// The three floating-point faults. Underflow, denormals and inexact results are not faults.
class FloatError : public Error {
 public:
  using Error::Error;
};

class ZeroDivideError : public FloatError {
 public:
  ZeroDivideError() : FloatError("Floating point division by zero") {}
};

class InvalidOpError : public FloatError {
 public:
  InvalidOpError() : FloatError("Invalid floating point operation") {}
};

class OverflowError : public FloatError {
 public:
  OverflowError() : FloatError("Floating point overflow") {}
};

}  // namespace calc
