// A text on the heap with exactly one owner: the block (from checked_alloc,
// copy_substring, concat_strings or the platform's readers) is released with
// std::free when its owner goes out of scope, and handing it on is a
// visible release(). Plain `const char *` elsewhere lends.
#pragma once

#include <cstdlib>
#include <memory>

struct FreeText {
  void operator()(char *text) const { std::free(text); }
};

using OwnedText = std::unique_ptr<char, FreeText>;
