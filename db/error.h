// The one exception type of the database layer.
#pragma once

#include <stdexcept>
#include <string>

namespace quendrel::db {

// Carries the server's or the layer's message unchanged (the stages write it into the
// event log), the client or server error number (0 for the layer's own errors), and
// whether the error broke the connection, in which case the next statement connects again.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, unsigned int code = 0, bool connection_lost = false)
      : std::runtime_error(message), code_(code), connection_lost_(connection_lost) {}

  unsigned int code() const noexcept { return code_; }
  bool connection_lost() const noexcept { return connection_lost_; }

 private:
  unsigned int code_;
  bool connection_lost_;
};

// A value this layer cannot read or write as the type asked for: text read as a number that
// holds none, a number beyond the range asked for, a date that is no date. Always about the
// row's own data, never about the connection or the schema.
class ValueError : public Error {
 public:
  explicit ValueError(const std::string& message) : Error(message) {}
};

}  // namespace quendrel::db
