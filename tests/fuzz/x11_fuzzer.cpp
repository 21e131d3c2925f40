// Arbitrary bytes as an X server's answers to the X11 screen query, names
// and all. Whatever a server sends, the query must end without reading past
// what came, and gives only screens with a size.
#include "platform/posix/x11_screen.h"

#include "tests/fuzz/answered_socket.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tiltrun::fuzz::AnsweredSocket answered(data, size);
    namespace posix = tiltrun::platform::posix;
    const auto screens =
        posix::askXServer(answered.client(), {}, 0, true, posix::Deadline(std::chrono::seconds(1)));
    if (screens && screens->empty()) {
        std::abort();
    }
    for (const posix::MeasuredScreen& screen :
         screens.value_or(std::vector<posix::MeasuredScreen>{})) {
        if (screen.width <= 0 || screen.height <= 0) {
            std::abort();
        }
    }
    return 0;
}
