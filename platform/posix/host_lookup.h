// A host name looked up within a deadline: for an X display over TCP, and
// for a session bus at a tcp: address.
#pragma once

#include "platform/posix/posix_deadline.h"

#include <memory>
#include <netdb.h>
#include <string>

namespace tiltrun::platform::posix {

// getaddrinfo(3) waits on the name servers for as long as resolv.conf lets
// it, ten seconds by default, so the lookup runs in glibc's own thread while
// this one waits no longer than the deadline.
class HostLookup {
  public:
    // `flags` are getaddrinfo's hints, AI_NUMERICHOST for one.
    HostLookup(std::string host, std::string port, int family, int flags = 0);
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // The addresses found, or nullptr. A lookup still running at the
    // deadline that cannot be cancelled keeps writing to its request: it
    // is left to the end of the process, which comes soon after.
    static const addrinfo* addresses(std::unique_ptr<HostLookup>& lookup, const Deadline& deadline);

  private:
    std::string host_;
    std::string port_;
    addrinfo hints_ = {};
    gaicb request_ = {};
};

} // namespace tiltrun::platform::posix
