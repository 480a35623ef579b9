// The background image file reader: any bytes decode to a text or are refused, and a text
// that decodes encodes back to a stream that decodes to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Engine/Storage/BinaryStringFile.h"
#include "tests/Fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto text = eng::DecodeStringFile(bytes, &why);
  if (text) {
    const std::string again = eng::EncodeStringFile(*text);
    if (eng::DecodeStringFile(again) != text) std::abort();
  } else if (why.empty()) {
    std::abort();  // a refusal always says why
  }
  // The same bytes through the file reader, with its size limit.
  eng::fuzz::Clean();
  const eng::StringFileLoad load = eng::LoadStringFile(eng::fuzz::Put("imageData.dat", data, size));
  if ((load.status == eng::StringFileStatus::Ok) != (text.has_value() && size <= eng::kStringFileMaxBytes))
    std::abort();
  return 0;
}
