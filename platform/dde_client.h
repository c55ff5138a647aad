#pragma once
// The client side of our stand-in for DDE: a service is a Unix stream
// socket named after it in the user's private runtime folder
// ($XDG_RUNTIME_DIR/qrx-dde, made 0700; without XDG_RUNTIME_DIR a folder of
// the user's own under the temporary folder). A conversation is a few text
// lines, each answered by the service:
//
//   CONNECT <topic>                  -> OK | NO
//   ADVSTART <item>                  -> ACK | NACK
//   POKE <item> <byte count>, bytes  -> ACK | NACK
//   BYE
//
// Only a socket in a folder that belongs to the user alone, whose peer
// runs as the same user, is spoken to.
#include <string>
#include <string_view>

namespace qrx {

// The folder of the service sockets, made when missing; empty when it
// cannot be made or belongs to someone else or is open to others.
std::string DdeServiceFolder();
// The socket path of a service (the name as a plain file name), or empty.
std::string DdeServiceSocketPath(std::string_view service);

enum class DdeNoticeResult {
    NoService,  // nobody listens (the program is not running)
    Refused,    // the topic or the advise was refused, or no answer in time
    Poked,      // the data was handed over (the poke's answer is not awaited for success)
};
// Connects to service/topic, starts an advise on the item (answer within
// adviseTimeoutMs), pokes the data (answer within pokeTimeoutMs), and says
// goodbye. Never shows anything.
DdeNoticeResult DdePokeNotice(std::string_view service, std::string_view topic, std::string_view item,
                              std::string_view data, int adviseTimeoutMs, int pokeTimeoutMs);

}  // namespace qrx
