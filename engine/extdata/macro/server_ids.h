#pragma once
// The server's ids for this document, taken from its server information.
#include <string>
#include <string_view>

// Each output is the text after "WQD_RCV=", "SID=", "GID=" or "UID=" up to
// the line end; "" when the key is missing. A key counts only at the start
// of a line, so "SID=" never takes the value of "XSID=".
void GetServerIds(std::string& rcv, std::string& sid, std::string& gid, std::string& uid);
// The same over any text (the open package's server information above).
void GetServerIdsFrom(std::string_view info, std::string& rcv, std::string& sid, std::string& gid, std::string& uid);
// The value of one key at a line start; false when it does not occur.
bool FindServerValue(std::string_view info, std::string_view key, std::string& out);
