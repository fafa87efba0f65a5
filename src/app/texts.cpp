#include "app/texts.h"

#include "app/version.h"
#include "platform/text/text_codec.h"

namespace vpo::app {

std::string ApplicationTitle() {
  std::string title = "ЗЕЛ Анализатор ВПО v";
  title.append(kShortVersion);
  return title;
}

std::array<std::string, 3> ValueCells(const IdentificationResult& result) {
  // The instrument's texts are Windows-1251; the windows show UTF-8.
  return {platform::Cp1251ToUtf8(result.model), platform::Cp1251ToUtf8(result.version),
          platform::Cp1251ToUtf8(result.digitalId)};
}

}  // namespace vpo::app
