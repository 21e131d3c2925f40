// Arbitrary bytes as a compositor's answers to the Wayland screen query.
// Whatever a compositor sends, the query must end without reading past a
// message, and gives no more screens than the answer announced outputs, none
// of them empty, each name no longer than the answer, at most one primary.
#include "platform/posix/posix_screen.h"

#include "tests/fuzz/answered_socket.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tiltrun::fuzz::AnsweredSocket answered(data, size);
    namespace posix = tiltrun::platform::posix;
    const auto screens =
        posix::askCompositor(answered.client(), posix::Deadline(std::chrono::seconds(1)));
    // Each screen needs a wl_output global: 32 bytes at least.
    if (screens && (screens->empty() || screens->size() > size / 32)) {
        std::abort();
    }
    std::size_t primaries = 0;
    for (const posix::MeasuredScreen& screen :
         screens.value_or(std::vector<posix::MeasuredScreen>{})) {
        if (screen.width <= 0 || screen.height <= 0 || screen.name.size() >= size) {
            std::abort();
        }
        primaries += screen.primary ? 1 : 0;
    }
    if (primaries > 1) {
        std::abort();
    }
    return 0;
}
