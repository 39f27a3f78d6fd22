#pragma once

#include <cstddef>
#include <vector>

#include "platform/text.h"

namespace tovrin {

// Where a text file's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to size bytes into buffer; 0 at the end. Raises a Failure (kReadFault) when the
  // bytes cannot be read.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// Reads a DOS text file through a buffer: a carriage return ends a line and a line feed right
// after it goes with it; a line feed anywhere else is an ordinary character; the file ends at
// its last byte or its first Ctrl-Z, which is never consumed. Time is linear in the file size.
class TextReader {
 public:
  explicit TextReader(ByteSource& source, std::size_t bufferSize = 4096);

  // True when no byte is left or the next one is a Ctrl-Z. Consumes nothing.
  bool AtEnd();
  // The next line without its line end. Fails with kReadFault when nothing is left, with
  // kLineTooLong for a line of more than 32750 characters, and with whatever the source raises.
  Text ReadLine();

 private:
  bool Fill();  // refills the buffer when it is used up; false at the end of the source

  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool sourceDone_ = false;
};

}  // namespace tovrin
