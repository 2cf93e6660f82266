// The exceptions of the platform's class library.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

// The silent exception: it ends the current action and is never reported.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};

class EConvertError : public Exception {
  using Exception::Exception;
};
class ERangeError : public Exception {
  using Exception::Exception;
};
class EComponentError : public Exception {
  using Exception::Exception;
};
class EInvalidCast : public Exception {
  using Exception::Exception;
};
class EListError : public Exception {
  using Exception::Exception;
};

// Raises the silent exception.
[[noreturn]] inline void Abort() {
  throw EAbort();
}

// Converts a text to an integer the way the class library does: optional
// blanks are not allowed, a sign and decimal digits or "$" and hex digits;
// anything else raises EConvertError "'<text>' is not a valid integer value".
int StrToInt(const std::string& text);
