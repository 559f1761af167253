// What the window's own pages say, in the user's language: the editor
// cannot be reached, the connection is not secure, the editor stopped.
#pragma once

#include "runtime/window/builtin_pages.h"

namespace dorvi {

// Looked up in the program's catalogue, so called once it is bound.
runtime::BuiltinPageTexts builtin_page_texts();

}  // namespace dorvi
