/*
 * Looks up the stored PID of a key in a small text file and, when no usable record is found, draws
 * a random identity and adds it by rewriting the whole file. The key is compared in its Base32
 * form, so host, port and nick never have to be decoded. One lock covers reading, searching and
 * writing, so two callers cannot each add a record from the same old contents.
 */
#include "hubs/adc_identities.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "adc/base32.h"
#include "platform/saved_file.h"

namespace hw {
namespace {

const std::string kWhat = "the ADC identity file";

// One line a record: the key in Base32 (it may hold any byte), a space, the PID
// in Base32.
std::string key_text(std::string_view key) {
    return adc::base32_encode(std::span(reinterpret_cast<const unsigned char*>(key.data()), key.size()));
}

std::optional<adc::ClientIdentity> kept_identity(std::string_view file, std::string_view wanted) {
    while (!file.empty()) {
        const std::size_t newline = file.find('\n');
        const std::string_view line = file.substr(0, newline);
        file.remove_prefix(newline == std::string_view::npos ? file.size() : newline + 1);
        const std::size_t space = line.find(' ');
        // The first space ends the key, as Base32 text holds none. A line without a space is
        // passed over.
        if (space == std::string_view::npos || line.substr(0, space) != wanted) continue;
        const auto pid = adc::base32_decode(line.substr(space + 1));
        adc::TigerDigest digest{};
        // A damaged record doesn't end the search: a later line with the same key can still supply
        // the identity, as one added by identity_for() after the damage does.
        if (!pid || pid->size() != digest.size()) continue;
        std::copy(pid->begin(), pid->end(), digest.begin());
        return adc::ClientIdentity(digest);
    }
    return std::nullopt;
}

}  // namespace

std::string adc_identity_key(std::string_view host, std::uint16_t port, std::string_view nick) {
    std::string key(host);
    key += ':';
    key += std::to_string(port);
    key += ' ';
    key += nick;
    return key;
}

adc::ClientIdentity AdcIdentities::identity_for(std::string_view key, std::string& problem) {
    const std::lock_guard guard(lock_);
    std::vector<std::uint8_t> bytes;
    problem = platform::read_whole_file(path_, kWhat, bytes);
    // This view points into `bytes`, so it must not be used once `bytes` has grown below.
    const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string wanted = key_text(key);
    if (const std::optional<adc::ClientIdentity> kept = kept_identity(file, wanted)) return *kept;

    const adc::ClientIdentity fresh = adc::ClientIdentity::random();
    if (!problem.empty()) return fresh;  // an unreadable file is not written over
    // A last line without its newline gets one first, or the new record would run on from it and
    // neither could be found.
    if (!file.empty() && file.back() != '\n') bytes.push_back('\n');
    const std::string line = wanted + " " + fresh.pid_text() + "\n";
    bytes.insert(bytes.end(), line.begin(), line.end());
    problem = platform::replace_whole_file(path_, kWhat, bytes);
    return fresh;
}

}  // namespace hw
