// libFuzzer entry: the input is the system information file's text. Reading
// the values never goes past the text (the sanitizers watch).
#include <cstddef>
#include <cstdint>

#include "app/SystemInfoData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SystemInfoData& info = SystemInfoData::instance();
    info.setText(data, size);
    std::uint8_t values[SystemInfoData::VALUES_SIZE];
    info.fillValues(values);
    return 0;
}
