#pragma once
// The screens the environment names, tried before the toolkit meets them.
// The toolkit ends the process in its own words when a server refuses this
// user (after su or sudo, XAUTHORITY gone), and waits for good on one that
// takes the connection and never answers (a stopped server, a dead
// forwarded one): each is asked here, within a time, in a way an ending
// signal also ends.
#include <string>
#include <vector>

#include "platform/failure.h"

namespace qrx {

// The longest a named screen is waited for.
constexpr int kScreenAnswerMs = 5000;

// Whether the X server a display name ("[host]:N[.S]") names takes this
// user and answers a request, met as the toolkit will meet it (through
// libxcb, in a copy of the process that is ended at the time limit);
// cause None when it does.
ScreenFailure TryXDisplay(const std::string& display, int limitMs);
// Whether the Wayland compositor a name (a socket under XDG_RUNTIME_DIR,
// or a path) names answers a round trip; cause None when it does.
ScreenFailure TryWaylandDisplay(const std::string& name, int limitMs);

struct ScreenChoice {
    // The toolkit platform to draw on ("xcb", "offscreen" ... as named in
    // QT_QPA_PLATFORM); empty when no screen can be used.
    std::string platform;
    // Why each screen tried before it cannot be used.
    std::vector<ScreenFailure> failures;
};
// The first screen the toolkit would draw on that can be used: the
// platforms QT_QPA_PLATFORM lists, in order (one that needs no display,
// such as "offscreen", at once), or else X and Wayland where their
// variables are set (Wayland first in a Wayland session).
ScreenChoice ChooseScreen();

// The terminal's words for a program that needs a screen and has none that
// can be used (UTF-8, one line): none named (nothing tried), or each one
// tried and why it cannot be used.
std::string NoScreenText(const std::string& program, const ScreenChoice& choice);

}  // namespace qrx
