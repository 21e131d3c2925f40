// A host name looked up on glibc's own thread, waited for until a deadline.
#include "platform/posix/host_lookup.h"

#include <ctime>

namespace tiltrun::platform::posix {

HostLookup::HostLookup(std::string host, std::string port, int family, int flags)
    : host_(std::move(host)), port_(std::move(port)) {
    hints_.ai_family = family;
    hints_.ai_flags = flags;
    hints_.ai_socktype = SOCK_STREAM;
    request_.ar_name = host_.c_str();
    request_.ar_service = port_.c_str();
    request_.ar_request = &hints_;
}

HostLookup::~HostLookup() {
    ::freeaddrinfo(request_.ar_result);
}

const addrinfo* HostLookup::addresses(std::unique_ptr<HostLookup>& lookup,
                                      const Deadline& deadline) {
    gaicb* requests[] = {&lookup->request_};
    if (::getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0) {
        return nullptr;
    }
    for (;;) {
        const int left = deadline.millisecondsLeft();
        const timespec timeout = {left / 1000, (left % 1000) * 1000000L};
        const int waited = ::gai_suspend(requests, 1, &timeout);
        if (waited == 0 || waited == EAI_ALLDONE) {
            return ::gai_error(requests[0]) == 0 ? lookup->request_.ar_result : nullptr;
        }
        if ((waited == EAI_INTR || waited == EAI_SYSTEM) && !deadline.passed()) {
            continue;
        }
        if (::gai_cancel(requests[0]) != EAI_CANCELED &&
            ::gai_error(requests[0]) == EAI_INPROGRESS) {
            lookup.release();
        }
        return nullptr;
    }
}

} // namespace tiltrun::platform::posix
