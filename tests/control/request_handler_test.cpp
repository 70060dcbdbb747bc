// Requests answered by a running bridge, without the socket in between.

#include "control/request_handler.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/socket_errors.h"
#include "support/live_bridge.h"

namespace hw {
namespace {

struct Handled {
    test::LiveBridge live;
    RequestHandler handler{live.state, live.folder.file("Hubweaver.dat"), &live.workers, nullptr};

    Reply answer(RequestKind kind, bool json = false) {
        Request request;
        request.kind = kind;
        request.json = json;
        return handler.handle(request);
    }
};

// What the hub editor shows of a hub is what `status` and `hubs list` show.
TEST(RequestHandler, StatusAndListShowTheKeyPrintAndWhyAConnectFailed) {
    Handled h;
    Hub& secure = h.live.add_hub("nmdcs://secure.example:411", 0);
    secure.state.store(hub_state::kConnected | hub_state::kNormalUser);
    secure.tls_key_print.assign("SHA256/ABC");
    Hub& refused = h.live.add_hub("nmdcs://refused.example:411", 0);
    refused.state.store(hub_state::kSocketError);
    refused.last_error.store(platform::tls_failure::kHandshakeFailed);
    refused.connect_failure.assign("wrong version number");
    const std::string expected[] = {"Connected, normal user over TLS, key print SHA256/ABC",
                                    "Error, TLS handshake failed: wrong version number"};
    for (const RequestKind kind : {RequestKind::Status, RequestKind::HubsList}) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + (json ? " json" : " text"));
            const Reply reply = h.answer(kind, json);
            EXPECT_EQ(reply.status, 0) << reply.err;
            for (const std::string& status : expected) EXPECT_NE(reply.out.find(status), std::string::npos) << reply.out;
        }
    }
}

}  // namespace
}  // namespace hw
