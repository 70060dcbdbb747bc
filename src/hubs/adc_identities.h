#pragma once
// The ADC identity of each hub record, kept for the life of the settings folder
// in a private side file beside the settings file (the settings file keeps its
// format). A reconnect or a restart logs in with the same client ID, so hubs
// that key registrations or the removal of a ghost on it accept the bot at once.
// A record is known by its hub's host and port and the nick it logs in with.

#include <mutex>
#include <string>
#include <string_view>

#include "adc/identity.h"

namespace hw {

inline constexpr char kAdcIdentitiesFileName[] = "Hubweaver.adcid";

// What names a record's identity: host, port and nick.
std::string adc_identity_key(std::string_view host, std::uint16_t port, std::string_view nick);

class AdcIdentities {
public:
    explicit AdcIdentities(std::string path) : path_(std::move(path)) {}

    // The identity kept for `key`; a new one is drawn and kept when there is
    // none. When the file cannot be read or written the identity still serves
    // this connection, and `problem` says why it is not kept.
    adc::ClientIdentity identity_for(std::string_view key, std::string& problem);

private:
    std::mutex lock_;  // leaf: one reader and writer of the file at a time
    std::string path_;
};

}  // namespace hw
