#include "speech/language_argument.h"

namespace dorvi::speech {

std::string language_argument(std::string_view tag) {
  return std::string(tag.substr(0, tag.find_first_of("-_")));
}

}  // namespace dorvi::speech
